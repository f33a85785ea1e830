// Values, their text form, operators and the elements that read them.

#include "report/expr/BRExpr.h"

#include <cmath>
#include <limits>

#include "platform/core/DateUtils.h"
#include "platform/data/DB.h"
#include "platform/os/Locale.h"

// Each factory sets only the kind and the one field that kind carries. The other fields keep what
// default construction gives them, so readers switch on Kind before reading a field.
EvalValue EvalValue::Integer(std::int32_t v) {
    EvalValue r;
    r.Kind = vkInteger;
    r.IntValue = v;
    return r;
}

EvalValue EvalValue::Float(double v) {
    EvalValue r;
    r.Kind = vkFloat;
    r.FloatValue = v;
    return r;
}

EvalValue EvalValue::String(std::string v) {
    EvalValue r;
    r.Kind = vkString;
    r.Text = std::move(v);
    return r;
}

EvalValue EvalValue::Boolean(bool v) {
    EvalValue r;
    r.Kind = vkBoolean;
    r.BoolValue = v;
    return r;
}

// The message goes in Text, the same field a string uses. ApplyOperator passes an error on
// unchanged, and FormatEvalResult throws with its message.
EvalValue EvalValue::Error(std::string message) {
    EvalValue r;
    r.Kind = vkError;
    r.Text = std::move(message);
    return r;
}

// A value that fits int32 becomes a plain vkInteger. Otherwise it is a float that also keeps the
// exact whole number. For example, 9000000000 is past 2147483647, so FloatValue is 9e9 with
// HasWhole set, and FormatEvalResult writes "9000000000" from WholeValue rather than from the
// double.
EvalValue EvalValue::Whole(std::int64_t v) {
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        return Integer(static_cast<std::int32_t>(v));
    EvalValue r = Float(static_cast<double>(v));
    r.HasWhole = true;
    r.WholeValue = v;
    return r;
}

// Built once, on the first call, from the named locale. Every caller gets the same mutable object,
// so a change to it affects all later formatting.
TFormatSettings& report::ReportFormatSettings() {
    static TFormatSettings settings = os::named_locale_format_settings();
    return settings;
}

// Error values have no text form. They throw Exception("Error in expression : " + message), so
// callers either check Kind first or catch.
std::string FormatEvalResult(const EvalValue& v) {
    switch (v.Kind) {
    case vkInteger: return IntToStr(v.IntValue);
    case vkFloat:
        if (v.HasWhole) return IntToStr(v.WholeValue);
        return FloatToStr(v.FloatValue, report::ReportFormatSettings());
    case vkString: return v.Text;
    case vkBoolean: return v.BoolValue ? "True" : "False";
    case vkError: break;
    }
    throw Exception("Error in expression : " + v.Text);
}

// Any kind not listed, vkError included, is named "ERROR".
const char* report::ValueKindName(ValueKind kind) {
    switch (kind) {
    case vkInteger: return "INTEGER";
    case vkFloat: return "FLOAT";
    case vkString: return "STRING";
    case vkBoolean: return "BOOLEAN";
    case vkError: break;
    }
    return "ERROR";
}

// ---------------------------------------------------------------- operators

namespace {

// not_compatible indexes this by op, so the texts must follow the order of EvalOperator's values.
const char* const kOperatorText[] = {"<", "<=", ">", ">=", "=", "<>", "+", "-", "OR", "*", "/", "AND"};

EvalValue not_compatible(EvalOperator op, const char* kind) {
    return EvalValue::Error(std::string("Operator ") + kOperatorText[op] + " is not compatible with " + kind +
                            " expressions");
}

EvalValue cannot(const char* verb, const char* kind) {
    return EvalValue::Error(std::string("Cannot ") + verb + " " + kind + " expressions");
}

// A float result: overflow and invalid operations are error values.
EvalValue checked_float(double v) {
    // For example, inf - inf gives NaN and reports an invalid operation, while 1e308 * 10 gives
    // infinity and reports overflow.
    if (std::isnan(v)) return EvalValue::Error("Invalid floating point operation");
    if (std::isinf(v)) return EvalValue::Error("Floating point overflow");
    return EvalValue::Float(v);
}

// Only the six comparison operators have a result here. Any other op gives an error value with the
// default message.
template <class T>
EvalValue compare(EvalOperator op, const T& a, const T& b) {
    switch (op) {
    case eoLess: return EvalValue::Boolean(a < b);
    case eoLessEqual: return EvalValue::Boolean(a <= b);
    case eoGreater: return EvalValue::Boolean(a > b);
    case eoGreaterEqual: return EvalValue::Boolean(a >= b);
    case eoEqual: return EvalValue::Boolean(a == b);
    case eoNotEqual: return EvalValue::Boolean(a != b);
    default: return EvalValue::Error();
    }
}

// Both operands are widened to 64 bits, so +, - and * cannot overflow: a product of two int32
// values is at most 2^62. Whole then narrows the result or keeps it as a float. For example,
// 2147483647 + 1 gives a float holding 2147483648.
EvalValue integer_op(EvalOperator op, std::int32_t a, std::int32_t b) {
    const std::int64_t x = a, y = b;
    switch (op) {
    case eoAdd: return EvalValue::Whole(x + y);
    case eoSubtract: return EvalValue::Whole(x - y);
    case eoMultiply: return EvalValue::Whole(x * y);
    case eoDivide:
        if (b == 0) return EvalValue::Error("Cannot divide by 0");
        // Division always gives a float, even when it is exact: 6 / 3 is Float 2.0.
        return EvalValue::Float(static_cast<double>(a) / static_cast<double>(b));
    // On integers, OR and AND are bitwise: 6 OR 3 is 7, and 6 AND 3 is 2.
    case eoOr: return EvalValue::Integer(a | b);
    case eoAnd: return EvalValue::Integer(a & b);
    default: return compare(op, a, b);
    }
}

EvalValue float_op(EvalOperator op, double a, double b) {
    switch (op) {
    case eoAdd: return checked_float(a + b);
    case eoSubtract: return checked_float(a - b);
    case eoMultiply: return checked_float(a * b);
    case eoDivide:
        // The test also catches -0.0, since -0.0 == 0.0.
        if (b == 0.0) return EvalValue::Error("Cannot divide by 0");
        return checked_float(a / b);
    case eoOr:
    case eoAnd: return not_compatible(op, "numeric");
    default: return compare(op, a, b);
    }
}

EvalValue string_op(EvalOperator op, const std::string& a, const std::string& b) {
    switch (op) {
    case eoAdd: return EvalValue::String(a + b);
    case eoSubtract: return cannot("subtract", "string");
    case eoMultiply: return cannot("multiply", "string");
    case eoDivide: return cannot("divide", "string");
    case eoOr:
    case eoAnd: return not_compatible(op, "string");
    case eoEqual: return EvalValue::Boolean(a == b);
    case eoNotEqual: return EvalValue::Boolean(a != b);
    default: {
        // byte order, a proper prefix first
        int c = CompareStr(a, b);
        // Only the sign of CompareStr's result is used, compared against zero with the requested
        // operator.
        return compare(op, c, 0);
    }
    }
}

// Booleans have equality and logic but no ordering, so <, <=, > and >= fall to the default and are
// not compatible.
EvalValue boolean_op(EvalOperator op, bool a, bool b) {
    switch (op) {
    case eoEqual: return EvalValue::Boolean(a == b);
    case eoNotEqual: return EvalValue::Boolean(a != b);
    case eoAdd: return cannot("add", "boolean");
    case eoSubtract: return cannot("subtract", "boolean");
    case eoMultiply: return cannot("multiply", "boolean");
    case eoDivide: return cannot("divide", "boolean");
    case eoOr: return EvalValue::Boolean(a || b);
    case eoAnd: return EvalValue::Boolean(a && b);
    default: return not_compatible(op, "boolean");
    }
}

}  // namespace

// An error on the left wins over one on the right. Because errors return first, FormatEvalResult
// below never sees vkError and so cannot throw. Mixed integer and float widen the integer. Any
// other mix compares or joins the text forms: 1 + 'a' gives "1a", and 1 = TRUE compares "1" with
// "True" and is False.
EvalValue report::ApplyOperator(EvalOperator op, EvalValue left, EvalValue right) {
    if (left.Kind == vkError) return left;
    if (right.Kind == vkError) return right;
    if (left.Kind != right.Kind) {
        if (left.Kind == vkInteger && right.Kind == vkFloat) {
            left = EvalValue::Float(left.IntValue);
        } else if (left.Kind == vkFloat && right.Kind == vkInteger) {
            right = EvalValue::Float(right.IntValue);
        } else {
            left = EvalValue::String(FormatEvalResult(left));
            right = EvalValue::String(FormatEvalResult(right));
        }
    }
    switch (left.Kind) {
    case vkInteger: return integer_op(op, left.IntValue, right.IntValue);
    case vkFloat: return float_op(op, left.FloatValue, right.FloatValue);
    case vkString: return string_op(op, left.Text, right.Text);
    case vkBoolean: return boolean_op(op, left.BoolValue, right.BoolValue);
    case vkError: break;
    }
    // Reached only for vkError, which already returned above.
    return left;
}

// ---------------------------------------------------------------- elements

void TBREvElement::ComputeValue(TBRFiFo&, EvalValue&) {}

// Elements are kept in append order. NextElement hands them out by a cursor that only moves
// forward, so each one is read once per pass. It returns null once they are used up. ElementAt
// does not move the cursor.
void TBRFiFo::AppendElement(std::unique_ptr<TBREvElement> element) { elements_.push_back(std::move(element)); }

TBREvElement* TBRFiFo::NextElement() {
    if (next_ >= elements_.size()) return nullptr;
    return elements_[next_++].get();
}

TBREvElement* TBRFiFo::ElementAt(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return elements_[static_cast<std::size_t>(index)].get();
}

namespace {

// The value of the next element of the list (an error when the list ran out).
void next_value(TBRFiFo& fifo, EvalValue& v) {
    if (TBREvElement* e = fifo.NextElement())
        e->ComputeValue(fifo, v);
    else
        v = EvalValue::Error();
}

}  // namespace

// The operands are the elements that follow the operator in the list. The left one is read in full
// first, with its own nested operands, and then the right one. For example, the list + 1 * 2 3
// gives 1 + (2 * 3). A missing operand becomes an error value, and ApplyOperator returns it.
void TBREvElementOperator::ComputeValue(TBRFiFo& fifo, EvalValue& result) {
    EvalValue left, right;
    next_value(fifo, left);
    next_value(fifo, right);
    result = report::ApplyOperator(Operator, std::move(left), std::move(right));
}

// Unlike OR and AND, NOT has no integer form: any value that is not a boolean is an error.
void report::TBREvElementNot::ComputeValue(TBRFiFo& fifo, EvalValue& result) {
    EvalValue v;
    next_value(fifo, v);
    if (v.Kind == vkBoolean)
        result = EvalValue::Boolean(!v.BoolValue);
    else
        result = EvalValue::Error("Invalid use of NOT");
}

namespace {

// A date, time or date-time field as the report locale writes it; the
// driver's text when it is not one the driver writes.
std::string date_text(const TField& f) {
    // Empty text, for example a null field, is returned as it is. Other text is parsed with fixed
    // year-month-day settings and then written in the report locale. Text that does not parse is
    // kept as the driver wrote it.
    std::string text = f.AsString();
    if (text.empty()) return text;
    static const TFormatSettings iso = [] {
        TFormatSettings fs;
        fs.ShortDateFormat = "yyyy-mm-dd";
        fs.DateSeparator = '-';
        fs.TimeSeparator = ':';
        return fs;
    }();
    TDateTime v = 0;
    const TFormatSettings& fs = report::ReportFormatSettings();
    switch (f.DataType()) {
    case ftDate:
        if (TryStrToDate(text, v, iso)) return DateToStr(v, fs);
        break;
    case ftTime:
        if (TryStrToTime(text, v, iso)) return TimeToStr(v, fs);
        break;
    default:
        // ftDateTime, the only other type passed here, takes this branch.
        if (TryStrToDateTime(text, v, iso)) return DateTimeToStr(v, fs);
        break;
    }
    return text;
}

}  // namespace

// Only the dataset and the field's position are kept, not the TField pointer. ComputeValue looks
// the field up again on each evaluation.
TBREvElementDataField::TBREvElementDataField(TField* field)
    : DataSet(field->DataSet()), FieldIndex(field->Index()) {}

// Whole-number fields go through Whole, so a Largeint past int32 becomes a float that keeps its
// exact value. Float and BCD fields are checked for NaN and overflow. Date and time fields are
// text. ftUnknown, ftBlob and any type not listed end in the error below.
void TBREvElementDataField::ComputeValue(TBRFiFo&, EvalValue& result) {
    const TField& f = DataSet->Fields()[FieldIndex];
    switch (f.DataType()) {
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
    case ftGuid: result = EvalValue::String(f.AsString()); return;
    case ftDate:
    case ftTime:
    case ftDateTime: result = EvalValue::String(date_text(f)); return;
    case ftSmallint:
    case ftInteger:
    case ftLargeint: result = EvalValue::Whole(f.AsLargeInt()); return;
    case ftFloat:
    case ftBCD: result = checked_float(f.AsFloat()); return;
    case ftBoolean: result = EvalValue::Boolean(f.AsBoolean()); return;
    case ftUnknown:
    case ftBlob: break;
    }
    result = EvalValue::Error("Field " + f.FieldName() + " is of unknown type");
}
