/*
 * Declares a small class tree and reads JSON forms into components through it: TFontX is an owned
 * sub-object, TWidget publishes one property of each kind the class builder offers, and TTestForm
 * adds a method that events name. register_classes makes the classes known by name, which each
 * test that reads does first. The tests read kDocument, check each field, write it back expecting
 * the same text, and check references, error messages, nesting limits, base64 and files, with a
 * failed read leaving its owner without components.
 */
#include "platform/core/ClassBuilder.h"
#include "platform/core/DateUtils.h"
#include "platform/core/FormResource.h"

#include <gtest/gtest.h>

#include <memory>

#include "TestDir.h"
#include "platform/core/StringList.h"

namespace {

// An owned sub-object with its own published properties.
class TFontX : public TPersistent {
public:
    static TClass StaticClass();
    TClass ClassType() const override { return StaticClass(); }
    // Copies the three published fields from another TFontX; any other source goes to the base
    // Assign.
    void Assign(const TPersistent* src) override {
        if (auto* f = dynamic_cast<const TFontX*>(src)) {
            Size = f->Size;
            Face = f->Face;
            Style = f->Style;
            return;
        }
        TPersistent::Assign(src);
    }
    int Size = 8;
    std::string Face = "Arial";
    int Style = 0;
};

// Built once on first call. A value equal to its Default is not written: Panel1's Font lists Size
// and Style but not Face, which stays "Arial" and does not appear after writing. Style's names are
// bits, so ["fsBold"] reads as 1.
TClass TFontX::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TFontX, TPersistent>("TFontX")
                                       .Integer("Size", &TFontX::Size, &TFontX::Size).Default(8)
                                       .String("Face", &TFontX::Face, &TFontX::Face).Default("Arial")
                                       .Set("Style", {"fsBold", "fsItalic", "fsUnderline"}, &TFontX::Style, &TFontX::Style)
                                       .Build();
    return &info;
}

// Kept in the order of the names given to Enum for Align.
enum TAlignX { alNone, alTop, alClient };
// Counts Loaded calls; reset before a read that checks it.
int g_loaded = 0;

class TWidget : public TComponent {
public:
    explicit TWidget(TComponent* owner) : TComponent(owner) {}
    // Lines and Font are created with the widget and owned by it.
    ~TWidget() override { delete Font; delete Lines; }
    static TClass StaticClass();
    TClass ClassType() const override { return StaticClass(); }
    // Clears Peer when the component it points to is removed, which the Peer setter arranges
    // through FreeNotification; the last test step depends on it.
    void Notification(TComponent* c, TOperation op) override {
        if (op == opRemove && c == Peer) Peer = nullptr;
        TComponent::Notification(c, op);
    }
    void Loaded() override {
        TComponent::Loaded();
        ++g_loaded;
    }
    // The reader passes a child's enclosing component here, so Panel1's Parent is the form.
    void SetParentComponent(TComponent* p) override { Parent = p; }
    int Left = 0;
    bool Visible = true;
    TAlignX Align = alNone;
    int Anchors = 0;
    std::string Caption;
    double Ratio = 0;
    Currency Price;
    TDateTime When = 0;
    core::Bytes Picture;
    TComponent* Peer = nullptr;
    TStringList* Lines = new TStringList;
    TFontX* Font = new TFontX;
    TNotifyEvent OnClick;
    TComponent* Parent = nullptr;
};

TClass TWidget::StaticClass() {
    // Lines and Font have getters only, so the reader fills the objects the widget already owns.
    static const TClassInfo info =
        core::ClassBuilder<TWidget, TComponent>("TWidget")
            .Integer("Left", &TWidget::Left, &TWidget::Left)
            .Bool("Visible", &TWidget::Visible, &TWidget::Visible).Default(true)
            .Enum("Align", {"alNone", "alTop", "alClient"}, &TWidget::Align, &TWidget::Align)
            .Set("Anchors", {"akLeft", "akTop", "akRight"}, &TWidget::Anchors, &TWidget::Anchors)
            .String("Caption", &TWidget::Caption, &TWidget::Caption)
            .Float("Ratio", &TWidget::Ratio, &TWidget::Ratio)
            .Money("Price", &TWidget::Price, &TWidget::Price)
            .DateTime("When", &TWidget::When, &TWidget::When)
            .Binary("Picture", &TWidget::Picture, &TWidget::Picture)
            .Component("Peer", &TWidget::Peer, [](TWidget& w, TComponent* c) {
                // Registering with the new peer lets its deletion reach Notification; a null
                // reference registers nothing.
                w.Peer = c;
                if (c) c->FreeNotification(&w);
            })
            .Strings("Lines", [](const TWidget& w) { return w.Lines; })
            .Object("Font", [](const TWidget& w) { return w.Font; })
            .Event("OnClick", &TWidget::OnClick)
            .Build();
    return &info;
}

class TTestForm : public TWidget {
public:
    explicit TTestForm(TComponent* owner) : TWidget(owner) {}
    static TClass StaticClass();
    TClass ClassType() const override { return StaticClass(); }
    // kDocument names this for both the form's and Button1's OnClick, and both bind to the form,
    // so the two calls make clicks 2.
    void ButtonClick(TObject*) { ++clicks; }
    int clicks = 0;
};

TClass TTestForm::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TTestForm, TWidget>("TTestForm")
                                       .Operation("ButtonClick", &TTestForm::ButtonClick)
                                       .Build();
    return &info;
}

void register_classes() { RegisterClasses({TWidget::StaticClass(), TTestForm::StaticClass(), TFontX::StaticClass()}); }

// write_component must give this text back byte for byte, layout and property order included.
// Anchors ["akLeft", "akRight"] reads as 5 (bits 0 and 2), Price as raw 12345678
// (ten-thousandths), When as noon on 2024-03-18.
const char* kDocument = R"({
  "class": "TTestForm",
  "name": "FormCopia",
  "properties": {
    "Tag": 7,
    "Caption": "Cópia de segurança",
    "OnClick": "ButtonClick"
  },
  "children": [
    {
      "class": "TWidget",
      "name": "Panel1",
      "properties": {
        "Left": -12,
        "Visible": false,
        "Align": "alClient",
        "Anchors": [
          "akLeft",
          "akRight"
        ],
        "Ratio": 0.1,
        "Price": "1234.5678",
        "When": 45369.5,
        "Picture": "R0lGODlhAQABAAAAACw=",
        "Peer": "Button1",
        "Lines": [
          "first",
          "",
          "third \"quoted\""
        ],
        "Font": {
          "Size": 12,
          "Style": [
            "fsBold"
          ]
        }
      },
      "children": [
        {
          "class": "TWidget",
          "name": "Button1",
          "properties": {
            "Caption": "OK",
            "Peer": "FormCopia",
            "OnClick": "ButtonClick"
          }
        }
      ]
    }
  ]
}
)";

}  // namespace

TEST(FormResource, ReadWriteReadRoundTrip) {
    register_classes();
    g_loaded = 0;
    TComponent app(nullptr);
    TComponent* root = core::read_component(kDocument, &app);
    ASSERT_NE(root, nullptr);
    // One Loaded per component read: the form, Panel1 and Button1.
    EXPECT_EQ(g_loaded, 3);
    auto* form = As<TTestForm>(root);
    EXPECT_EQ(form->Name(), "FormCopia");
    EXPECT_EQ(form->Tag(), 7);
    EXPECT_EQ(form->Caption, "Cópia de segurança");
    // The form owns Panel1 and Panel1 owns Button1, as FindComponent on each owner shows.
    auto* panel = As<TWidget>(form->FindComponent("Panel1"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Parent, form);
    EXPECT_EQ(panel->Left, -12);
    EXPECT_FALSE(panel->Visible);
    EXPECT_EQ(panel->Align, alClient);
    EXPECT_EQ(panel->Anchors, 5);
    EXPECT_DOUBLE_EQ(panel->Ratio, 0.1);
    EXPECT_EQ(panel->Price.Raw(), 12345678);
    EXPECT_DOUBLE_EQ(panel->When, EncodeDate(2024, 3, 18) + 0.5);
    EXPECT_EQ(panel->Picture, (core::Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',' }));
    EXPECT_EQ(panel->Lines->Count(), 3);
    EXPECT_EQ(panel->Font->Size, 12);
    EXPECT_EQ(panel->Font->Face, "Arial");
    EXPECT_EQ(panel->Font->Style, 1);
    auto* button = As<TWidget>(panel->FindComponent("Button1"));
    ASSERT_NE(button, nullptr);
    // References resolve once every component exists: Panel1 points forward to Button1, Button1
    // back to the root.
    EXPECT_EQ(panel->Peer, button);
    EXPECT_EQ(button->Peer, form);
    EXPECT_FALSE(button->InState(csLoading | csReading));
    button->OnClick(button);
    form->OnClick(form);
    EXPECT_EQ(form->clicks, 2);

    // Read without an owner, the second tree is deleted here by hand.
    std::string written = core::write_component(*form);
    EXPECT_EQ(written, kDocument);
    TComponent* again = core::read_component(written, nullptr);
    EXPECT_EQ(core::write_component(*again), written);
    delete again;

    // the reference goes away with the component
    delete button;
    EXPECT_EQ(panel->Peer, nullptr);
}

TEST(FormResource, ReadsIntoAnExistingRoot) {
    register_classes();
    TTestForm form(nullptr);
    // Fills the given root instead of creating one; the document's class must match the root's, so
    // a TTestForm document into a TWidget throws.
    core::read_component_into(form, kDocument);
    EXPECT_EQ(form.Name(), "FormCopia");
    EXPECT_EQ(form.ComponentCount(), 1);
    TWidget other(nullptr);
    EXPECT_THROW(core::read_component_into(other, R"({"class": "TTestForm"})"), EReadError);
}

// A reference names a component of the tree read, in any case; of a name
// held under two owners, the first one the walk from the root meets (the
// owner before its components, components in order) is the one.
TEST(FormResource, ReferencesFindTheFirstComponentOfTheirName) {
    register_classes();
    // Walk order is Root, P1, Twin, Deep, P2, Twin: "deep" finds Deep despite case, and both
    // "TWIN" and "twin" meet P1's Twin first, even from P2 whose own child is Twin.
    const char* doc = R"({"class": "TWidget", "name": "Root", "properties": {"Peer": "deep"},
      "children": [
        {"class": "TWidget", "name": "P1", "properties": {"Peer": "TWIN"},
         "children": [{"class": "TWidget", "name": "Twin", "properties": {"Peer": "root"},
                       "children": [{"class": "TWidget", "name": "Deep"}]}]},
        {"class": "TWidget", "name": "P2", "properties": {"Peer": "twin"},
         "children": [{"class": "TWidget", "name": "Twin", "properties": {"Peer": "P2"}}]}]})";
    std::unique_ptr<TComponent> root(core::read_component(doc, nullptr));
    auto* r = dynamic_cast<TWidget*>(root.get());
    ASSERT_NE(r, nullptr);
    auto* p1 = dynamic_cast<TWidget*>(r->Components(0));
    auto* p2 = dynamic_cast<TWidget*>(r->Components(1));
    auto* twin1 = dynamic_cast<TWidget*>(p1->Components(0));
    auto* twin2 = dynamic_cast<TWidget*>(p2->Components(0));
    EXPECT_EQ(r->Peer, twin1->Components(0));
    EXPECT_EQ(p1->Peer, twin1);
    EXPECT_EQ(p2->Peer, twin1);
    EXPECT_EQ(twin1->Peer, r);
    EXPECT_EQ(twin2->Peer, p2);
}

TEST(FormResource, BadDocumentsFailCleanly) {
    register_classes();
    struct Case {
        const char* doc;
        const char* message;  // empty: only the type is checked
    } cases[] = {
        {"{not json", "Invalid stream format (line 1, column 3: syntax error while parsing object key - invalid "
                      "literal; expected string literal)"},
        {R"({"class": "TWidget", "name": "W\udc00"})",
         "Invalid stream format (line 1, column 37: syntax error while parsing value - invalid string: surrogate "
         "U+DC00..U+DFFF must follow U+D800..U+DBFF)"},
        {R"({"name": "x"})", "Invalid stream format"},
        {R"({"class": "TNoSuch"})", "Class TNoSuch not found"},
        {R"({"class": "TFontX"})", "Invalid stream format"},
        {R"({"class": "TWidget", "name": "W", "properties": {"Nope": 1}})", "Error reading W.Nope: Property Nope does not exist"},
        {R"({"class": "TWidget", "name": "W", "properties": {"Left": "1"}})", "Error reading W.Left: Invalid property value"},
        {R"({"class": "TWidget", "name": "W", "properties": {"Align": "alBottom"}})", "Error reading W.Align: Invalid property value"},
        {R"({"class": "TWidget", "name": "W", "properties": {"Picture": "***"}})", "Error reading W.Picture: Invalid base64 data"},
        {R"({"class": "TWidget", "name": "W", "properties": {"Peer": "Ghost"}})", "Error reading W.Peer: Component Ghost not found"},
        {R"({"class": "TWidget", "name": "W", "properties": {"OnClick": "Missing"}})", "Error reading W.OnClick: Method Missing not found"},
        {R"({"class": "TWidget", "name": "W", "properties": {"Font": {"Size": true}}})", "Error reading W.Font.Size: Invalid property value"},
        {R"({"class": "TWidget", "name": "1W"})", "Error reading TWidget.Name: '1W' is not a valid component name"},
        {R"({"class": "TWidget", "children": [{"class": "TWidget", "name": "A"}, {"class": "TWidget", "name": "A"}]})",
         "Error reading TWidget.Name: A component named A already exists"},
    };
    // Errors carry JSON line and column, or the component and property, as "W.Font.Size"; a
    // nameless root is named by its class, as "TWidget.Name". The owner must end empty, so a read
    // failing part way frees what it built.
    for (const auto& c : cases) {
        TComponent owner(nullptr);
        try {
            core::read_component(c.doc, &owner);
            ADD_FAILURE() << c.doc;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.doc;
        }
        EXPECT_EQ(owner.ComponentCount(), 0) << c.doc;  // nothing left behind
    }
}

// Children nested one inside another: 256 levels below the root read, one
// more is refused with a message and leaves nothing behind, and a nesting
// far past the stack's depth is refused the same way.
TEST(FormResource, NestingIsBoundedWithAMessage) {
    register_classes();
    // nested(n) gives W0 with a chain of n children, W1 to Wn, below it.
    auto nested = [](int levels) {
        std::string doc = R"({"class": "TWidget", "name": "W0")";
        for (int i = 1; i <= levels; ++i) doc += R"(, "children": [{"class": "TWidget", "name": "W)" + std::to_string(i) + "\"";
        for (int i = 1; i <= levels; ++i) doc += "}]";
        return doc + "}";
    };
    {
        TComponent owner(nullptr);
        TComponent* root = core::read_component(nested(256), &owner);
        EXPECT_EQ(owner.ComponentCount(), 1);
        int depth = 0;
        for (TComponent* c = root; c->ComponentCount() > 0; c = c->Components(0)) ++depth;
        EXPECT_EQ(depth, 256);
    }
    const std::string too_deep = "Invalid stream format (objects and arrays nested more than 1024 levels deep)";
    // 257 levels trip the reader's component limit, naming W256; 100000 reach the parser's
    // 1024-level limit first, so its message wins.
    for (auto [levels, message] : {std::pair{257, std::string("Error reading W256: components nested more than 256 levels deep")},
                                   std::pair{100000, too_deep}}) {
        TComponent owner(nullptr);
        try {
            core::read_component(nested(levels), &owner);
            ADD_FAILURE() << levels;
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), message);
        }
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
}

// A value nested far deeper than any document holds is refused while it is
// parsed, at the first bracket past 1024 levels, before anything copies it:
// an object whose members follow such a value was copied as it grew, one
// call per level, until the stack ended (60,000 arrays in 120 KB).
TEST(FormResource, DeepValuesAreRefusedWhileParsed) {
    register_classes();
    auto arrays = [](int levels) { return std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']'); };
    auto objects = [](int levels) {
        std::string v;
        for (int i = 0; i < levels; ++i) v += "{\"a\": ";
        return v + "1" + std::string(std::size_t(levels), '}');
    };
    const std::string too_deep = "Invalid stream format (objects and arrays nested more than 1024 levels deep)";
    const struct {
        std::string value;  // the value of W's Tag, followed by W's Left
        std::string message;
    } cases[] = {
        {arrays(60000), too_deep},
        {objects(60000), too_deep},
        // The root and its properties are two levels.
        {arrays(1023), too_deep},
        {arrays(1022), "Error reading W.Tag: Invalid property value"},
    };
    // Tag's value sits inside the root and properties objects: 1023 arrays make 1025 levels and
    // are refused while parsing, while 1022 make 1024, parse, and fail only because Tag takes no
    // array. Left keeps a member after the deep value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 20) + "... (" + std::to_string(c.value.size()) + " bytes)");
        TComponent owner(nullptr);
        try {
            core::read_component(R"({"class": "TWidget", "name": "W", "properties": {"Tag": )" + c.value +
                                     R"(, "Left": 1}, "children": []})",
                                 &owner);
            ADD_FAILURE() << "read";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
}

TEST(FormResource, Base64) {
    struct Case {
        core::Bytes data;
        const char* text;
    } cases[] = {{{}, ""}, {{'f'}, "Zg=="}, {{'f', 'o'}, "Zm8="}, {{'f', 'o', 'o'}, "Zm9v"}, {{0xFF, 0x00, 0xFE, 0x7F}, "/wD+fw=="}};
    // Covers no, two and one padding characters and bytes above 0x7F, in both directions.
    for (const auto& c : cases) {
        EXPECT_EQ(core::base64_encode(c.data), c.text);
        EXPECT_EQ(core::base64_decode(c.text), c.data);
    }
    // Refused: a length not a multiple of four, too much padding, a character outside the
    // alphabet, padding first.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zg="}) EXPECT_THROW(core::base64_decode(bad), EConvertError) << bad;
}

TEST(FormResource, FileRoundTrip) {
    register_classes();
    TTestForm form(nullptr);
    form.SetName("F");
    form.Caption = "x";
    std::string path = test_dir() + "form.json";
    core::write_component_file(form, path);
    // Read without an owner, so this test deletes the result.
    TComponent* back = core::read_component_file(path, nullptr);
    EXPECT_EQ(As<TTestForm>(back)->Caption, "x");
    delete back;
    DeleteFile(path);
}
