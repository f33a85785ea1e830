#pragma once
// The layout the window programs' tests open: a variable of its own, given
// its expression, read by the expression control Total of the title, over
// the sales file's query.

#include <string>

namespace report_ui_test {

inline std::string sales_layout(const std::string& variable, const std::string& value, const std::string& expression) {
    return R"json({
  "class": "TBandReport", "name": "SalesReport",
  "properties": {"ReportTitle": "Sales", "DataSet": "Sales",
                 "Functions": {"Strings": [")json" +
           variable + R"json("], "DATA": [")json" + value + R"json("]}},
  "children": [
    {"class": "TBRBand", "name": "TitleBand1",
     "properties": {"BandType": "rbTitle", "Size": {"Values": ["150", "1900"]}},
     "children": [
       {"class": "TBRExpr", "name": "Total",
        "properties": {"Expression": ")json" +
           expression + R"json(", "AutoSize": false,
                       "Size": {"Values": ["50", "100", "10", "1143"]}}}]},
    {"class": "TBRBand", "name": "DetailBand1",
     "properties": {"BandType": "rbDetail", "Size": {"Values": ["60", "1900"]}}},
    {"class": "TADOQuery", "name": "Sales",
     "properties": {"SQL": ["select id, name, amount from sales order by id"]}}
  ]
}
)json";
}

}  // namespace report_ui_test
