// The builder, the environment editor and the control editors as windows,
// driven through their object names on Qt's in-memory platform.

#include "report/ui/BREnvEditor.h"
#include "report/ui/BRExprBuilder.h"
#include "report/ui/BRLabelEditor.h"

#include "platform/core/HostServices.h"
#include "platform/core/SysUtils.h"
#include "platform/data/MemoryDataSet.h"
#include "report/controls/BRExprControl.h"
#include "report/controls/BRLabel.h"
#include "report/ui/tests/BuilderUnits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using builder_tests::RecordingHost;

class BuilderDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { builder_tests::start_units(); }
    void SetUp() override { previous_ = core::host_slot.install(&host_); }
    void TearDown() override { core::host_slot.install(previous_); }
    RecordingHost host_;
    core::HostServices* previous_ = nullptr;
};

using builder_tests::later;
using builder_tests::steps;

using builder_tests::builder;
using builder_tests::top_level;

void select(QListWidget* list, const std::string& text) {
    const auto items = list->findItems(QString::fromStdString(text), Qt::MatchExactly);
    ASSERT_FALSE(items.isEmpty()) << text;
    list->setCurrentItem(items.first());
}

std::string text_of(QLabel* l) { return l->text().toStdString(); }

}  // namespace

namespace {

using builder_tests::type;
using builder_tests::type_text;

std::string focused_name() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName().toStdString() : std::string("(none)");
}

// Tab and Shift+Tab go round the controls of `level` only, each one shown.
void tab_stays_inside(QWidget* level) {
    for (const bool back : {false, true})
        for (int i = 0; i < 25; ++i) {
            type(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* w = QApplication::focusWidget();
            ASSERT_TRUE(w && level->isAncestorOf(w) && w->isVisible())
                << (back ? "Shift+Tab" : "Tab") << " reached " << focused_name();
        }
}

}  // namespace

// Picking functions: IF prompts for three arguments with their captions and
// inserts IF(a,b,c); a one-letter signature inserts the bare name; Cancel on
// the argument page cancels the whole pick.
TEST_F(BuilderDialogs, PickingAFunctionInsertsItsCall) {
    struct Case {
        const char* category;
        const char* function;
        std::vector<std::string> captions;
        std::vector<std::string> arguments;
        bool cancel_arguments;
        const char* inserted;
    };
    const Case cases[] = {
        {"Logical",
         "IF",
         {"Argument 1 - logical value", "Argument 2 - value", "Argument 3 - value"},
         {"A = 1", "'yes'", "'no'"},
         false,
         "IF(A = 1,'yes','no')"},
        {"Statistical", "COUNT", {}, {}, false, "COUNT"},
        {"All", "TIME", {}, {}, false, "TIME"},
        {"Logical", "IF", {"Argument 1 - logical value", "Argument 2 - value", "Argument 3 - value"}, {}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        std::string expression;
        std::vector<std::string> captions;
        later([&] {
            TBRExpressionBuilder* b = builder();
            ASSERT_NE(b, nullptr);
            later([&, b] {
                select(b->Categories, c.category);
                select(b->AvailableFunc, c.function);
                EXPECT_EQ(text_of(b->FuncName).substr(0, std::string(c.function).size()), c.function);
                if (c.captions.empty()) {
                    b->FunctionOKBtn->click();
                    later([b] { b->OKBtn->click(); });
                    return;
                }
                later([&, b] {
                    EXPECT_EQ(text_of(b->CopyFuncName), text_of(b->FuncName));
                    for (std::size_t i = 0; i < c.captions.size(); ++i) {
                        const QString n = QString::number(i + 1);
                        auto* caption = b->FuncParamSB->findChild<QLabel*>("ArgumentLabel" + n);
                        auto* edit = b->FuncParamSB->findChild<QLineEdit*>("ArgumentEdit" + n);
                        ASSERT_TRUE(caption && edit);
                        captions.push_back(text_of(caption));
                        EXPECT_EQ(caption->y(), int(i) * 40);
                        EXPECT_EQ(edit->y(), int(i) * 40 + 15);
                        if (i < c.arguments.size()) edit->setText(QString::fromStdString(c.arguments[i]));
                    }
                    (c.cancel_arguments ? b->FuncArgCancelBtn : b->FuncParamOkBtn)->click();
                    later([b] { b->OKBtn->click(); });
                });
                b->FunctionOKBtn->click();
            });
            b->InsertFunctionBtn->click();
        });
        EXPECT_TRUE(ShowExpressionBuilder("", expression, nullptr, nullptr, nullptr));
        EXPECT_EQ(expression, c.inserted);
        EXPECT_EQ(captions, c.captions);
    }
}

// OK returns the text on one line; Cancel and closing return false and an
// empty expression; Clear empties the edit; an operator button inserts with
// blanks around it, replacing the selection.
TEST_F(BuilderDialogs, MainPageButtons) {
    struct Case {
        const char* what;
        std::string start;
        std::function<void(TBRExpressionBuilder*)> act;  // NOLINT
        bool ok;
        const char* expression;
    };
    const Case cases[] = {
        {"several lines", "1 +\n2", [](TBRExpressionBuilder* b) { b->OKBtn->click(); }, true, "1 + 2"},
        {"cancel", "1 + 2", [](TBRExpressionBuilder* b) { b->CancelBtn->click(); }, false, ""},
        {"close", "1 + 2", [](TBRExpressionBuilder* b) { b->close(); }, false, ""},
        {"escape", "1 + 2", [](TBRExpressionBuilder* b) { QTest::keyClick(b, Qt::Key_Escape); }, false, ""},
        {"escape on the data field page stops the pick",
         "1",
         [](TBRExpressionBuilder* b) {
             later([b] {
                 QTest::keyClick(b, Qt::Key_Escape);
                 later([b] { b->OKBtn->click(); });
             });
             b->InsertDataFieldBtn->click();
             EXPECT_TRUE(b->MainPage->isEnabled());
         },
         true, "1"},
        {"clear", "1 + 2", [](TBRExpressionBuilder* b) { b->ClearBtn->click(); b->OKBtn->click(); }, true, ""},
        {"operator over the selection", "1 2",
         [](TBRExpressionBuilder* b) {
             QTextCursor cursor = b->ExpressionEdit->textCursor();
             cursor.setPosition(1);
             cursor.setPosition(2, QTextCursor::KeepAnchor);
             b->ExpressionEdit->setTextCursor(cursor);
             b->findChild<QPushButton*>("Operator8")->click();   // "<>"
             b->OKBtn->click();
         },
         true, "1 <> 2"},
        {"Not", "", [](TBRExpressionBuilder* b) { b->findChild<QPushButton*>("Operator11")->click(); b->OKBtn->click(); }, true, " Not "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string expression = c.start;
        later([&] {
            TBRExpressionBuilder* b = builder();
            ASSERT_NE(b, nullptr);
            c.act(b);
        });
        EXPECT_EQ(ShowExpressionBuilder("", expression, nullptr, nullptr, nullptr), c.ok);
        EXPECT_EQ(expression, c.expression);
    }
}

// The builder's window: its size, captions, and the heading it is given.
TEST_F(BuilderDialogs, BuilderLayout) {
    std::string expression = "1";
    later([&] {
        TBRExpressionBuilder* b = builder();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->size(), QSize(378, 317));
        EXPECT_EQ(b->TopPanel->height(), 51);
        EXPECT_EQ(b->findChild<QLabel*>("Caption")->text(), "Expression Builder");
        EXPECT_EQ(text_of(b->Heading), "Total of the page");
        EXPECT_EQ(b->ExpressionEdit->geometry(), QRect(20, 36, 341, 91));
        EXPECT_EQ(b->ExpressionEdit->textCursor().selectedText(), "1");
        QStringList categories;
        for (int i = 0; i < b->Categories->count(); ++i) categories << b->Categories->item(i)->text();
        EXPECT_EQ(categories.join("|"), "All|Date & time|Math & trig|Statistical|Database|Logical|Information|Other");
        b->CancelBtn->click();
    });
    ShowExpressionBuilder("Total of the page", expression, nullptr, nullptr, nullptr);
}

// Database fields: the datasets of the component and their fields; a field
// that would not compile bare is bracketed; OK without a field inserts
// nothing; Validate shows the value of the current record.
TEST_F(BuilderDialogs, DataFieldsAndValidation) {
    TComponent root(nullptr);
    auto* ds = new TMemoryDataSet(&root);
    ds->SetName("Customers");
    ds->AddField("Id", ftInteger);
    ds->AddField("Credit-limit", ftInteger);
    ds->AppendRecord({data::Value("7"), data::Value("1500")});
    ds->Open();
    auto* empty = new TMemoryDataSet(&root);
    empty->SetName("Nothing");
    struct Case {
        const char* dataset;
        const char* field;
        const char* inserted;
        const char* message;
    };
    const Case cases[] = {
        {"Customers", "Id", "Customers.Id", "There are no errors. The result is : 7"},
        {"Customers", "Credit-limit", "[Customers.Credit-limit]", "There are no errors. The result is : 1500"},
        // Nothing inserted: an empty expression evaluates to a blank.
        {"Nothing", nullptr, "", "There are no errors. The result is :  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted);
        host_.boxes.clear();
        std::string expression;
        later([&] {
            TBRExpressionBuilder* b = builder();
            ASSERT_NE(b, nullptr);
            later([&, b] {
                EXPECT_EQ(b->AvailableDatasets->count(), 2);
                select(b->AvailableDatasets, c.dataset);
                if (c.field) select(b->AvailableFields, c.field);
                EXPECT_EQ(b->AvailableFields->count(), c.field ? 2 : 0);
                b->DataFieldOKBtn->click();
                later([b] {
                    b->ValidateBtn->click();
                    b->OKBtn->click();
                });
            });
            b->InsertDataFieldBtn->click();
        });
        EXPECT_TRUE(ShowExpressionBuilder("", expression, &root, nullptr, nullptr));
        EXPECT_EQ(expression, c.inserted);
        EXPECT_EQ(host_.boxes, std::vector<std::string>{c.message});
    }
}

// Variables: the report's entries, then the application's, with their
// values; OK inserts the name.
TEST_F(BuilderDialogs, Variables) {
    TBREvEnvironment env;
    env.DefineEntry("TAX", "0.15");
    ApplicationEnvironment().DefineEntry("COMPANY", "'ACME'");
    std::string expression;
    later([&] {
        TBRExpressionBuilder* b = builder();
        ASSERT_NE(b, nullptr);
        later([&, b] {
            ASSERT_GE(b->AvailableVariables->count(), 2);
            EXPECT_EQ(b->AvailableVariables->item(0)->text(), "TAX");
            EXPECT_EQ(text_of(b->VariableValue), "0.15");
            select(b->AvailableVariables, "COMPANY");
            EXPECT_EQ(text_of(b->VariableValue), "'ACME'");
            b->VariableOKBtn->click();
            later([b] { b->OKBtn->click(); });
        });
        b->InsertVariableBtn->click();
    });
    EXPECT_TRUE(ShowExpressionBuilder("", expression, nullptr, &env, nullptr));
    EXPECT_EQ(expression, "COMPANY");
    ApplicationEnvironment().RemoveEntry("COMPANY");
}

// An argument's "..." opens a builder inside the first, headed with the
// argument and the function; its OK writes the argument's edit.
TEST_F(BuilderDialogs, ArgumentBuilderNestsInsideTheBuilder) {
    std::string expression;
    later([&] {
        TBRExpressionBuilder* b = builder();
        later([&, b] {
            select(b->Categories, "Logical");
            select(b->AvailableFunc, "IF");
            later([&, b] {
                later([&, b] {
                    TBRExpressionBuilder* inner = builder();
                    ASSERT_NE(inner, b);
                    EXPECT_EQ(inner->parentWidget(), b);
                    EXPECT_EQ(text_of(inner->Heading), "Enter 2. parameter for " + text_of(b->FuncName));
                    inner->ExpressionEdit->setPlainText("1 + 1");
                    inner->OKBtn->click();
                    later([b] {
                        auto* edit = b->FuncParamSB->findChild<QLineEdit*>("ArgumentEdit2");
                        EXPECT_EQ(edit->selectedText(), "1 + 1");
                        b->FuncParamSB->findChild<QLineEdit*>("ArgumentEdit1")->setText("TRUE");
                        b->FuncParamSB->findChild<QLineEdit*>("ArgumentEdit3")->setText("0");
                        b->FuncParamOkBtn->click();
                        later([b] { b->OKBtn->click(); });
                    });
                });
                b->FuncParamSB->findChild<QPushButton*>("ArgumentBuilder2")->click();
            });
            b->FunctionOKBtn->click();
        });
        b->InsertFunctionBtn->click();
    });
    EXPECT_TRUE(ShowExpressionBuilder("", expression, nullptr, nullptr, nullptr));
    EXPECT_EQ(expression, "IF(TRUE,1 + 1,0)");
}

// The environment editor: local or global entries, grid edits, new entries.
TEST_F(BuilderDialogs, EnvironmentEditor) {
    ApplicationEnvironment().DefineEntry("GLOBALONE", "1");
    // Without an environment only the global defines show.
    later([] {
        auto* e = top_level<TBREnvironmentEditor>("EnvironmentEditor");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->size(), QSize(376, 269));
        EXPECT_EQ(e->windowTitle(), "User Defined Functions Edtor");
        EXPECT_FALSE(e->LocalCB->isEnabled());
        EXPECT_TRUE(e->GlobalCB->isChecked());
        EXPECT_EQ(e->UDFGrid->columnWidth(0), 123);
        EXPECT_EQ(e->UDFGrid->columnWidth(1), 165);
        EXPECT_EQ(e->UDFGrid->horizontalHeaderItem(0)->text(), "Name");
        EXPECT_FALSE(e->UDFGrid->findItems("GLOBALONE", Qt::MatchExactly).isEmpty());
        e->OKBtn->click();
    });
    ShowEnvironmentEditor(nullptr, true);
    ApplicationEnvironment().RemoveEntry("GLOBALONE");

    TBREvEnvironment env;
    env.DefineEntry("A", "1");
    env.DefineEntry("B", "2");
    later([&] {
        auto* e = top_level<TBREnvironmentEditor>("EnvironmentEditor");
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->LocalCB->isChecked());
        EXPECT_FALSE(e->GlobalCB->isEnabled());
        ASSERT_EQ(e->UDFGrid->rowCount(), 2);
        // A name to lower case is upper-cased; a duplicate is refused.
        e->UDFGrid->item(0, 0)->setText("first");
        EXPECT_EQ(e->UDFGrid->item(0, 0)->text(), "FIRST");
        e->UDFGrid->item(1, 0)->setText("First");
        EXPECT_EQ(e->UDFGrid->item(1, 0)->text(), "B");
        EXPECT_EQ(host_.boxes, std::vector<std::string>{"FIRST is already defined"});
        // An expression edited while the environment is prepared keeps its text.
        // (Preparing compiles the entries, which prepares the application
        // environment as well: it is left as it was found.)
        const int application = ApplicationEnvironment().PreparationCount();
        env.PrepareEntries();
        e->UDFGrid->item(1, 1)->setText("99");
        EXPECT_EQ(e->UDFGrid->item(1, 1)->text(), "2");
        env.UnprepareEntries();
        while (ApplicationEnvironment().PreparationCount() > application) ApplicationEnvironment().UnprepareEntries();
        e->UDFGrid->item(1, 1)->setText("FIRST + 1");
        // A new entry through the New entry group.
        later([e] {
            EXPECT_FALSE(e->AddBtn->isVisible());
            e->Name->setText("third");
            e->Expression->setText("B * 10");
            e->NewOKBtn->click();
            later([e] {
                EXPECT_TRUE(e->AddBtn->isVisible());
                EXPECT_EQ(e->UDFGrid->rowCount(), 3);
                e->OKBtn->click();
            });
        });
        e->AddBtn->click();
    });
    ShowEnvironmentEditor(&env, false);
    EXPECT_EQ(report::validation_text("THIRD", nullptr, &env), "There are no errors. The result is : 20");
}

// The editors: found by class name from the controls; Cancel changes
// nothing; OK applies the fields, a fractional width included; a bad number
// is refused with every field left unapplied.
TEST_F(BuilderDialogs, ControlEditors) {
    TComponent root(nullptr);
    auto* expr = new TBRExpr(&root);
    expr->SetName("Total");
    auto* label = new TBRLabel(&root);
    label->SetName("Title");
    const auto reset = [&] {
        expr->SetExpression("1 + 1");
        expr->SetMask("");
        expr->Size()->SetWidth(50.5);
        expr->Size()->SetHeight(10);
        label->SetCaption("Sales");
        label->Size()->SetWidth(40);
        label->Size()->SetHeight(8);
    };
    struct Case {
        const char* what;
        TBRCustomLabel* control;
        const char* form;
        std::function<void(TBRLabelEditorForm*)> act;
        bool ok;
        const char* value;
        double width;
        const char* mask;
    };
    const Case cases[] = {
        {"cancel", expr, "BRExprEditorForm",
         [](TBRLabelEditorForm* f) {
             f->Value->setText("2");
             f->CancelBtn->click();
         },
         false, "1 + 1", 50.5, ""},
        {"ok unchanged keeps 50.5", expr, "BRExprEditorForm", [](TBRLabelEditorForm* f) { f->OKBtn->click(); }, true, "1 + 1", 50.5,
         ""},
        {"ok with a new expression and mask", expr, "BRExprEditorForm",
         [](TBRLabelEditorForm* f) {
             f->Value->setText("2 * 3");
             static_cast<TBRExprEditorForm*>(f)->Mask->setEditText("0.00");
             f->Width->setText("60");
             f->OKBtn->click();
         },
         true, "2 * 3", 60, "0.00"},
        {"bad width refused", expr, "BRExprEditorForm",
         [](TBRLabelEditorForm* f) {
             f->Value->setText("5");
             f->Width->setText("");
             f->OKBtn->click();
             EXPECT_TRUE(f->isVisible());
             f->CancelBtn->click();
         },
         false, "1 + 1", 50.5, ""},
        {"a comma in the width", expr, "BRExprEditorForm",
         [](TBRLabelEditorForm* f) {
             f->Width->setText("60,5");
             f->OKBtn->click();
             if (f->isVisible()) f->CancelBtn->click();
         },
         true, "1 + 1", 60.5, ""},
        {"label", label, "BRLabelEditorForm",
         [](TBRLabelEditorForm* f) {
             EXPECT_EQ(f->windowTitle(), "Text Settings");
             EXPECT_EQ(f->size(), QSize(329, 181));
             EXPECT_EQ(f->Value->text(), "Sales");
             f->Value->setText("Sales by region");
             f->OKBtn->click();
         },
         true, "Sales by region", 40, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        host_.boxes.clear();
        std::unique_ptr<TBRPrintableEditor> editor = report::create_printable_editor(*c.control);
        ASSERT_NE(editor, nullptr);
        later([&] {
            auto* form = top_level<TBRLabelEditorForm>(c.form);
            ASSERT_NE(form, nullptr);
            c.act(form);
        });
        EXPECT_EQ(editor->ShowEditor(), c.ok);
        EXPECT_EQ(editor->EditedValue(), c.value);
        EXPECT_DOUBLE_EQ(double(c.control->Size()->Width()), c.width);
        if (c.control == expr) {
            EXPECT_EQ(expr->Mask(), c.mask);
        }
    }
    EXPECT_EQ(host_.boxes.size(), 0u);
}

// Tab goes through "Expression settings" as it reads, from the expression
// to Cancel and round again.
TEST_F(BuilderDialogs, ExpressionSettingsTabOrder) {
    TBRExpr expr(nullptr);
    std::unique_ptr<TBRPrintableEditor> editor = report::create_printable_editor(expr);
    ASSERT_NE(editor, nullptr);
    std::vector<std::string> order;
    steps({
        [&] {
            auto* form = top_level<TBRExprEditorForm>("BRExprEditorForm");
            ASSERT_NE(form, nullptr);
            builder_tests::activate_front_window();
            form->Value->setFocus();
            for (int i = 0; i < 11; ++i) {
                order.push_back(QApplication::focusWidget()->objectName().toStdString());
                builder_tests::type(Qt::Key_Tab);
            }
            form->CancelBtn->click();
        },
    });
    editor->ShowEditor();
    builder_tests::finish_steps();
    const std::vector<std::string> expected = {"Value",  "ShowExprBuilder", "Mask",        "Width",
                                               "Height", "AutoSize",        "Stretch",     "Transparent",
                                               "OKBtn",  "CancelBtn",       "Value"};
    EXPECT_EQ(order, expected);
}

// The expression editor's answers and its "..." button, which opens the
// builder over the datasets of the component that holds the control.
TEST_F(BuilderDialogs, ExpressionEditorAnswersAndOpensTheBuilder) {
    TComponent root(nullptr);
    auto* ds = new TMemoryDataSet(&root);
    ds->SetName("Orders");
    ds->AddField("Amount", ftInteger);
    ds->Open();
    auto* expr = new TBRExpr(&root);
    expr->SetExpression("1");
    std::unique_ptr<TBRPrintableEditor> editor = report::create_printable_editor(*expr);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->ServedPrintableClass(), TBRExpr::StaticClass());
    EXPECT_EQ(editor->GlyphResourceName(), "BREXPR");
    EXPECT_EQ(editor->ControlDisplayName(), "Expression Control");
    editor->ApplyColor(0x123456);
    EXPECT_EQ(editor->EditedColor(), 0x123456);
    editor->ApplyAlignment(taCenter);
    EXPECT_EQ(editor->EditedAlignment(), int(taCenter));
    TBRLabel label(nullptr);
    std::unique_ptr<TBRPrintableEditor> label_editor = report::create_printable_editor(label);
    ASSERT_NE(label_editor, nullptr);
    EXPECT_EQ(label_editor->GlyphResourceName(), "BRLABEL");
    EXPECT_EQ(label_editor->ControlDisplayName(), "Text Control");
    EXPECT_EQ(label_editor->ServedPrintableClass(), TBRLabel::StaticClass());

    later([&] {
        auto* form = top_level<TBRExprEditorForm>("BRExprEditorForm");
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->size(), QSize(367, 210));
        EXPECT_EQ(form->windowTitle(), "Expression settings");
        later([form] {
            TBRExpressionBuilder* b = builder();
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->ExpressionEdit->toPlainText(), "1");
            later([b] {
                EXPECT_EQ(b->AvailableDatasets->count(), 1);
                select(b->AvailableFields, "Amount");
                b->DataFieldOKBtn->click();
                later([b] { b->OKBtn->click(); });
            });
            b->InsertDataFieldBtn->click();
        });
        form->ShowExprBuilder->click();
        EXPECT_EQ(form->Value->text(), "Orders.Amount");
        form->OKBtn->click();
    });
    EXPECT_TRUE(editor->ShowEditor());
    EXPECT_EQ(expr->Expression(), "Orders.Amount");
}

namespace {

// Runs `check` once `done()` holds, letting the window loops turn in
// between; fails (and runs `give_up`) when it never does.
void when(std::function<bool()> done, std::function<void()> check, std::function<void()> give_up, int turns = 200) {
    if (done()) {
        check();
    } else if (turns == 0) {
        give_up();
    } else {
        QTimer::singleShot(5, [=] { when(done, check, give_up, turns - 1); });
    }
}

}  // namespace

// The New entry group and the grid's group show one at a time: the one not
// shown takes no key. Typed as a person does, Tab never reaches the
// grid under the New entry group (nor the group's fields under the grid),
// what is typed after Tab goes where it shows, and the shortcuts of the
// hidden group's controls (Alt+D, E, L, G) type no letter into the name.
TEST_F(BuilderDialogs, TheGroupNotShownTakesNoKey) {
    TBREvEnvironment env;
    env.DefineEntry("EMPRESA", "'ACME'");
    QPointer<TBREnvironmentEditor> e;
    const auto tab_round = [&](const char* when) {
        for (const bool back : {false, true})
            for (int i = 0; i < 12; ++i) {
                type(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
                QWidget* w = QApplication::focusWidget();
                ASSERT_TRUE(w && w->isVisible()) << when << ": Tab reached " << focused_name();
            }
    };
    steps(
        {
            [&] {
                e = top_level<TBREnvironmentEditor>("EnvironmentEditor");
                ASSERT_TRUE(e);
                e->UDFGrid->setFocus();
                tab_round("the grid shown");
                e->UDFGrid->setFocus();
                type(Qt::Key_A, Qt::AltModifier);
            },
            [&] {
                EXPECT_TRUE(e->NewEntryGB->isVisible());
                EXPECT_FALSE(e->UDFGrid->isVisible()) << "the grid is only covered";
                EXPECT_EQ(focused_name(), "Name");
                type_text("NOVO");
                // The hidden group's Delete, Edit, Local and Global defines
                // (and a chord nothing uses) type no letter of the name.
                for (Qt::Key key : {Qt::Key_D, Qt::Key_E, Qt::Key_L, Qt::Key_G, Qt::Key_Q})
                    type(key, Qt::AltModifier);
                EXPECT_EQ(e->Name->text().toStdString(), "NOVO");
                type(Qt::Key_Tab);
                type_text("42");
                for (int i = 0; i < 4; ++i) type(Qt::Key_Tab);
                type_text("9");
            },
            [&] {
                // The 9 went into the field the focus showed in (Tab
                // selects a field's text): the name, after the group's
                // buttons.
                EXPECT_EQ(e->Name->text(), "9");
                EXPECT_EQ(e->Expression->text(), "42");
                tab_round("New entry asking");
            },
            [&] {
                e->Name->setFocus();
                type(Qt::Key_A, Qt::ControlModifier);
                type_text("NOVO");
                type(Qt::Key_Return);
            },
            [&] {
                EXPECT_FALSE(e->NewEntryGB->isVisible());
                type(Qt::Key_Return);   // the editor's OK
            },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    ShowEnvironmentEditor(&env, false);
    builder_tests::finish_steps();
    EXPECT_TRUE(host_.boxes.empty()) << host_.boxes.at(0);
    ASSERT_EQ(env.Count(), 2);
    EXPECT_EQ(env.IndexOf("EMPRESA"), 0);
    EXPECT_EQ(env.Entry(0)->ExpressionText(), "'ACME'");
    ASSERT_GE(env.IndexOf("NOVO"), 0);
    EXPECT_EQ(env.Entry(env.IndexOf("NOVO"))->ExpressionText().find("42"), 0u);
}

// An Alt chord that no shortcut takes types nothing in a text field of the
// windows, as in the expression edit: here Expression settings' fields (a
// combo box's edit among them); New entry's fields, the grid's cells and
// an argument's field under the builder's disabled main page in
// TheGroupNotShownTakesNoKey, ShortcutsTakeTheCellBeingTyped and
// KeysInTheArgumentBuilder.
TEST_F(BuilderDialogs, AltChordsTypeNothingInTextFields) {
    TBRExpr expr(nullptr);
    expr.SetExpression("1");
    std::unique_ptr<TBRPrintableEditor> editor = report::create_printable_editor(expr);
    ASSERT_NE(editor, nullptr);
    steps(
        {
            [] {
                auto* form = top_level<TBRExprEditorForm>("BRExprEditorForm");
                ASSERT_NE(form, nullptr);
                builder_tests::activate_front_window();
                for (QWidget* field : {static_cast<QWidget*>(form->Value), static_cast<QWidget*>(form->Mask),
                                       static_cast<QWidget*>(form->Width)}) {
                    field->setFocus();
                    type(Qt::Key_End);
                    for (Qt::Key key : {Qt::Key_Q, Qt::Key_W, Qt::Key_Z}) type(key, Qt::AltModifier);
                }
                type(Qt::Key_Return);
            },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    const std::string width = report::editor_values(expr, true).width;
    EXPECT_TRUE(editor->ShowEditor());
    builder_tests::finish_steps();
    EXPECT_EQ(expr.Expression(), "1");
    EXPECT_EQ(expr.Mask(), "");
    EXPECT_EQ(report::editor_values(expr, true).width, width);
}

// Add asks with empty fields, whatever was added before; a name an
// expression would not read as the variable's is refused, typed in the
// New entry group or in the grid, and nothing changes. Refused in New
// entry, the group goes on asking with the name and the expression as
// typed, so only the name needs mending.
TEST_F(BuilderDialogs, NewEntryStartsEmptyAndNamesMustReadAsVariables) {
    TBREvEnvironment env;
    QPointer<TBREnvironmentEditor> e;
    struct Case {
        const char* name;
        bool taken;
    };
    const Case cases[] = {{"9", false}, {"12.5", false}, {"A+B", false}, {"1 OR 2", false}, {"TAXA_2", true}, {"Taxa", true}};
    std::vector<std::function<void()>> list = {[&] {
        e = top_level<TBREnvironmentEditor>("EnvironmentEditor");
        ASSERT_TRUE(e);
        e->AddBtn->click();
    }};
    for (const Case& c : cases) {
        list.push_back([&, c] {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(e->Name->text(), "") << "Add opened filled";
            EXPECT_EQ(e->Expression->text(), "");
            host_.boxes.clear();
            type_text(c.name);
            type(Qt::Key_Tab);
            type_text("1");
            type(Qt::Key_Return);
        });
        list.push_back([&, c] {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(env.IndexOf(UpperCase(c.name)) >= 0, c.taken);
            EXPECT_EQ(host_.boxes.empty(), c.taken);
            EXPECT_EQ(e->NewEntryGB->isVisible(), !c.taken) << "New entry asks on after a refusal";
            if (c.taken) {
                e->AddBtn->click();
                return;
            }
            EXPECT_EQ(e->Name->text().toStdString(), c.name);
            EXPECT_EQ(e->Expression->text(), "1");
            EXPECT_EQ(QApplication::focusWidget(), e->Name);
            // Cancel, and Add again.
            e->NewCancelBtn->click();
        });
        if (!c.taken) list.push_back([&] { e->AddBtn->click(); });
    }
    list.push_back([&] {
        e->NewCancelBtn->click();
        // The grid refuses the same names.
        for (const Case& c : cases) {
            if (c.taken) continue;
            host_.boxes.clear();
            e->UDFGrid->item(0, 0)->setText(c.name);
            EXPECT_EQ(e->UDFGrid->item(0, 0)->text(), "TAXA_2") << c.name;
            EXPECT_EQ(host_.boxes.size(), 1u) << c.name;
        }
        e->OKBtn->click();
    });
    list.push_back(builder_tests::closed_at_last);
    steps(list, 0, builder_tests::kKeyInterval);
    ShowEnvironmentEditor(&env, false);
    builder_tests::finish_steps();
    EXPECT_EQ(env.Count(), 2);
    EXPECT_EQ(env.Strings(0), "TAXA_2");
}

// Closing the editor while New entry asks closes it, as its Cancel: the
// environment is as it was, also when New entry's "..." builder is open.
TEST_F(BuilderDialogs, ClosingWhileNewEntryAsksIsTheEditorsCancel) {
    for (const bool builder_open : {false, true}) {
        SCOPED_TRACE(builder_open ? "with the builder open" : "New entry asking");
        TBREvEnvironment env;
        env.DefineEntry("A", "1");
        QPointer<TBREnvironmentEditor> e;
        std::vector<std::function<void()>> list = {
            [&] {
                e = top_level<TBREnvironmentEditor>("EnvironmentEditor");
                ASSERT_TRUE(e);
                e->AddBtn->click();
            },
            [&] {
                e->Name->setText("NOVO");
                e->Expression->setText("2");
                if (builder_open) e->SpeedButton1->click();
            },
            [&] {
                if (builder_open) {
                    EXPECT_TRUE(builder()) << "no builder";
                }
                e->close();
            },
            [&] { EXPECT_FALSE(e && e->isVisible()) << "closing was ignored"; },
            builder_tests::closed_at_last,
        };
        steps(list, 0, builder_tests::kKeyInterval);
        ShowEnvironmentEditor(&env, false);
        builder_tests::finish_steps();
        ASSERT_EQ(env.Count(), 1);
        EXPECT_EQ(env.Strings(0), "A");
    }
}

// A cell being typed in is the entry's value for the buttons reached by
// their shortcuts too: Alt+E opens the builder on the text typed, and
// Alt+D deletes the entry typed in. A double click opens the builder and
// no cell editor after it.
TEST_F(BuilderDialogs, ShortcutsTakeTheCellBeingTyped) {
    TBREvEnvironment env;
    env.DefineEntry("A", "1");
    env.DefineEntry("B", "2");
    QPointer<TBREnvironmentEditor> e;
    steps(
        {
            [&] {
                e = top_level<TBREnvironmentEditor>("EnvironmentEditor");
                ASSERT_TRUE(e);
                e->UDFGrid->setCurrentCell(0, 1);
                e->UDFGrid->setFocus();
                type(Qt::Key_7);
            },
            [&] {
                type(Qt::Key_7);
                type(Qt::Key_Q, Qt::AltModifier);   // no shortcut: no letter either
            },
            [&] {
                EXPECT_NE(focused_name(), "UDFGrid") << "no cell editor opened";
                type(Qt::Key_E, Qt::AltModifier);
            },
            [&] {
                ASSERT_TRUE(builder());
                EXPECT_EQ(builder()->ExpressionEdit->toPlainText(), "77");
                type(Qt::Key_Escape);
            },
            [&] {
                EXPECT_EQ(e->UDFGrid->item(0, 1)->text(), "77");
                const QRect cell = e->UDFGrid->visualRect(e->UDFGrid->model()->index(1, 1));
                QTest::mouseClick(e->UDFGrid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
                QTest::mouseDClick(e->UDFGrid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            },
            [&] {
                ASSERT_TRUE(builder()) << "a double click opens the builder";
                type(Qt::Key_Escape);
            },
            [&] {
                EXPECT_FALSE(builder());
                EXPECT_EQ(focused_name(), "UDFGrid") << "a cell editor opened after the builder";
                type(Qt::Key_Return);
            },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    ShowEnvironmentEditor(&env, false);
    builder_tests::finish_steps();
    ASSERT_EQ(env.Count(), 2);
    EXPECT_EQ(env.Entry(0)->ExpressionText(), "77");
}

// An entry whose expression a builder edits cannot be deleted or renamed
// from a window opened over that builder (its edit would be lost): the
// refusal says why, and the builder's OK then lands on the entry.
TEST_F(BuilderDialogs, AnEntryBeingEditedStaysForItsEdit) {
    TBREvEnvironment env;
    env.DefineEntry("LIMITE", "500");
    QPointer<TBREnvironmentEditor> outer_editor, inner_editor;
    steps(
        {
            [&] {
                outer_editor = top_level<TBREnvironmentEditor>("EnvironmentEditor");
                ASSERT_TRUE(outer_editor);
                outer_editor->UDFGrid->setCurrentCell(0, 1);
                outer_editor->UDFGrid->setFocus();
                type(Qt::Key_E, Qt::AltModifier);
            },
            [&] {
                ASSERT_TRUE(builder());
                builder()->ExpressionEdit->setFocus();
                type(Qt::Key_A, Qt::ControlModifier);
                type_text("999");
                type(Qt::Key_V, Qt::AltModifier);
            },
            [&] { type(Qt::Key_M, Qt::AltModifier); },
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* found = dynamic_cast<TBREnvironmentEditor*>(w); found && found != outer_editor && found->isVisible())
                        inner_editor = found;
                ASSERT_TRUE(inner_editor);
                inner_editor->UDFGrid->setCurrentCell(0, 0);
                inner_editor->UDFGrid->setFocus();
                host_.boxes.clear();
                type(Qt::Key_D, Qt::AltModifier);
            },
            [&] {
                ASSERT_EQ(host_.boxes.size(), 1u);
                EXPECT_NE(host_.boxes[0].find("LIMITE is being edited"), std::string::npos) << host_.boxes[0];
                EXPECT_EQ(inner_editor->UDFGrid->rowCount(), 1);
                inner_editor->UDFGrid->item(0, 0)->setText("OUTRO");
                EXPECT_EQ(inner_editor->UDFGrid->item(0, 0)->text(), "LIMITE");
                type(Qt::Key_Return);   // the inner editor's OK
            },
            [&] { type(Qt::Key_Escape); },   // the variable page
            [&] {
                builder()->ExpressionEdit->setFocus();
                type(Qt::Key_Return);   // the builder's OK
            },
            [&] {
                EXPECT_EQ(outer_editor->UDFGrid->item(0, 1)->text(), "999");
                type(Qt::Key_Return);   // the outer editor's OK
            },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    ShowEnvironmentEditor(&env, false);
    builder_tests::finish_steps();
    ASSERT_EQ(env.Count(), 1);
    EXPECT_EQ(env.Strings(0), "LIMITE");
    EXPECT_EQ(env.Entry(0)->ExpressionText(), "999");
}

// After a picker, or a builder opened by "...", the focus is back on the
// expression: Enter then confirms the window instead of opening the
// picker again.
TEST_F(BuilderDialogs, EnterAfterAPickerConfirms) {
    TBREvEnvironment env;
    env.DefineEntry("A", "1");
    steps(
        {
            [&] { type(Qt::Key_V, Qt::AltModifier); },
            [&] { type(Qt::Key_Return); },   // takes A
            [&] {
                EXPECT_EQ(focused_name(), builder()->ExpressionEdit->objectName().toStdString());
                type(Qt::Key_Return);
            },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    std::string expression;
    EXPECT_TRUE(ShowExpressionBuilder("", expression, nullptr, &env, nullptr));
    builder_tests::finish_steps();
    EXPECT_EQ(expression, "A");

    TBRExpr expr(nullptr);
    expr.SetExpression("1");
    QPointer<TBRExprEditorForm> form;
    steps(
        {
            [&] {
                form = top_level<TBRExprEditorForm>("BRExprEditorForm");
                ASSERT_TRUE(form);
                form->ShowExprBuilder->setFocus();
                type(Qt::Key_Space);
            },
            [&] {
                ASSERT_TRUE(builder());
                type(Qt::Key_Escape);
            },
            [&] {
                EXPECT_FALSE(builder());
                type(Qt::Key_Return);
            },
            [&] { EXPECT_FALSE(builder()) << "Enter opened the builder again"; },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    TBRExprEditor editor(&expr);
    EXPECT_TRUE(editor.ShowEditor());
    builder_tests::finish_steps();
}

// Windows opened over the builder cover it whole: the variables editor
// takes the builder's place and size (its buttons at the bottom), a
// builder run inside that editor (Edit) lies exactly over the builder, and
// so does the editor that builder's Modify variables opens; no strip of a
// banner or of buttons behind shows around the window in front.
TEST_F(BuilderDialogs, WindowsOverTheBuilderCoverItsBanner) {
    TBREvEnvironment env;
    env.DefineEntry("LIMITE", "10");
    QPointer<TBRExpressionBuilder> outer;
    const auto screen_rect = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    // The variables editor in front lies over the builder; `then` goes on in it.
    const auto editor_over_builder = [&](std::function<void(TBREnvironmentEditor*)> then) {
        return [&, then] {
            auto* editor = dynamic_cast<TBREnvironmentEditor*>(QApplication::activeModalWidget());
            ASSERT_TRUE(editor);
            EXPECT_EQ(screen_rect(editor), screen_rect(outer));
            EXPECT_EQ(editor->OKBtn->geometry().bottom(), editor->height() - 9) << "the buttons at the bottom";
            then(editor);
        };
    };
    steps(
        {
            [&] {
                outer = builder();
                ASSERT_TRUE(outer);
                type(Qt::Key_V, Qt::AltModifier);
            },
            [] { type(Qt::Key_M, Qt::AltModifier); },
            editor_over_builder([](TBREnvironmentEditor* editor) {
                editor->UDFGrid->setCurrentCell(0, 1);
                editor->UDFGrid->setFocus();
                type(Qt::Key_E, Qt::AltModifier);
            }),
            [&] {
                TBRExpressionBuilder* inner = builder();
                ASSERT_TRUE(inner && inner != outer);
                EXPECT_EQ(screen_rect(inner), screen_rect(outer));
                type(Qt::Key_V, Qt::AltModifier);
            },
            [] { type(Qt::Key_M, Qt::AltModifier); },
            editor_over_builder([](TBREnvironmentEditor*) { type(Qt::Key_Escape); }),
            [] { type(Qt::Key_Escape); },   // the inner builder's variable page
            [] { type(Qt::Key_Escape); },   // the inner builder
            [] { type(Qt::Key_Escape); },   // the editor
            [] { type(Qt::Key_Escape); },   // the variable page
            [] { type(Qt::Key_Escape); },   // the builder
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    std::string expression = "LIMITE";
    EXPECT_FALSE(ShowExpressionBuilder("", expression, nullptr, &env, nullptr));
    builder_tests::finish_steps();
}

// No field cuts a long text: the editor shows a 40,000-character caption
// whole, and a grid cell edits a long expression whole.
TEST_F(BuilderDialogs, LongTextsAreShownWhole) {
    const std::string caption(40000, 'x');
    TBRLabel label(nullptr);
    label.SetCaption(caption);
    steps({
        [&] {
            auto* form = top_level<TBRLabelEditorForm>("BRLabelEditorForm");
            ASSERT_TRUE(form);
            EXPECT_EQ(form->Value->text().size(), 40000);
            form->Value->setFocus();
            type(Qt::Key_End);
            type_text("y");
            type(Qt::Key_Return);
        },
        builder_tests::closed_at_last,
    });
    TBRLabelEditor editor(&label);
    EXPECT_TRUE(editor.ShowEditor());
    builder_tests::finish_steps();
    EXPECT_EQ(label.Caption(), caption + "y");

    TBREvEnvironment env;
    const std::string text = "'" + std::string(40000, 'z') + "'";
    env.DefineEntry("LONG", text);
    steps(
        {
            [&] {
                auto* e = top_level<TBREnvironmentEditor>("EnvironmentEditor");
                ASSERT_TRUE(e);
                e->UDFGrid->setCurrentCell(0, 1);
                e->UDFGrid->setFocus();
                type(Qt::Key_F2);
                type(Qt::Key_Return);
            },
            [&] { type(Qt::Key_Return); },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    ShowEnvironmentEditor(&env, false);
    builder_tests::finish_steps();
    EXPECT_EQ(env.Entry(0)->ExpressionText(), text);
}

// The editor's note is read whole: a long file name in it is shortened in
// its middle, and the sentence ends as written.
TEST_F(BuilderDialogs, TheNoteShowsWhole) {
    const std::string note = "Local defines are the report's variables: they are saved in " + std::string(90, 'n') +
                             ".json when Expression settings ends with OK.";
    TBREnvironmentEditor editor;
    editor.SetNote(note);
    const QString shown = editor.Note->text();
    EXPECT_TRUE(shown.endsWith("ends with OK.")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Local defines are the report's variables")) << shown.toStdString();
    const QRect need = editor.Note->fontMetrics().boundingRect(QRect(QPoint(), editor.Note->size()), Qt::TextWordWrap, shown);
    EXPECT_LE(need.height(), editor.Note->height());
    EXPECT_LE(need.width(), editor.Note->width());
    EXPECT_EQ(editor.Note->toolTip().toStdString(), note);
    // A short note is shown as written.
    editor.SetNote("OK keeps the changes, Cancel drops them.");
    EXPECT_EQ(editor.Note->text(), "OK keeps the changes, Cancel drops them.");
}

// The builder an entry's Edit opens inside the editor: the editor grows to
// hold it, so Clear, Validate, OK and Cancel are all inside the window;
// Enter confirms (Ctrl+Enter breaks the line, which comes back as a blank);
// the editor then has its own size again and the entry the new expression.
TEST_F(BuilderDialogs, BuilderInsideTheEnvironmentEditorIsWholeAndEnterConfirms) {
    TBREvEnvironment env;
    env.DefineEntry("A", "1");
    QSize editor_during, editor_after;
    later([&] {
        auto* e = top_level<TBREnvironmentEditor>("EnvironmentEditor");
        ASSERT_NE(e, nullptr);
        later([&, e] {
            TBRExpressionBuilder* inner = e->findChild<TBRExpressionBuilder*>("ExpressionBuilder");
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(text_of(inner->Heading), "A");
            editor_during = e->size();
            for (QPushButton* b : {inner->ClearBtn, inner->ValidateBtn, inner->OKBtn, inner->CancelBtn}) {
                const QRect r(b->mapTo(e, QPoint(0, 0)), b->size());
                EXPECT_TRUE(e->rect().contains(r)) << b->objectName().toStdString() << " is cut off";
            }
            inner->ExpressionEdit->setPlainText("2 +");
            inner->ExpressionEdit->moveCursor(QTextCursor::End);
            QTest::keyClick(inner->ExpressionEdit, Qt::Key_Return, Qt::ControlModifier);
            QTest::keyClicks(inner->ExpressionEdit, "3");
            EXPECT_EQ(inner->ExpressionEdit->toPlainText(), "2 +\n3");
            QPointer<TBRExpressionBuilder> open(inner);
            QTest::keyClick(inner->ExpressionEdit, Qt::Key_Return);
            when([open] { return !open; }, [&, e] {
                editor_after = e->size();
                e->OKBtn->click();
            }, [&, e, open] {
                ADD_FAILURE() << "Enter did not confirm the builder";
                open->CancelBtn->click();
                later([e] { e->OKBtn->click(); });
            });
        });
        e->UDFGrid->setCurrentCell(0, 1);
        e->EditBtn->click();
    });
    ShowEnvironmentEditor(&env, false);
    EXPECT_GE(editor_during.width(), 378);
    EXPECT_GE(editor_during.height(), 317);
    EXPECT_EQ(editor_after, QSize(376, 269));
    ASSERT_EQ(env.Count(), 1);
    EXPECT_EQ(env.Entry(0)->ExpressionText(), "2 + 3");
}

// Closing ends the builder whichever page is in front: the builder's own
// window over a picker page, and the editor's window over a nested builder.
TEST_F(BuilderDialogs, ClosingEndsTheBuilderOverAnyPage) {
    struct Case {
        const char* what;
        QPushButton* TBRExpressionBuilder::*picker;
    };
    const Case cases[] = {
        {"data field page", &TBRExpressionBuilder::InsertDataFieldBtn},
        {"function page", &TBRExpressionBuilder::InsertFunctionBtn},
        {"variable page", &TBRExpressionBuilder::InsertVariableBtn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string expression = "1";
        later([&] {
            TBRExpressionBuilder* b = builder();
            ASSERT_NE(b, nullptr);
            QPointer<TBRExpressionBuilder> shown(b);
            later([shown] {
                shown->close();
                when([shown] { return !shown || !shown->isVisible(); }, [] {},
                     [shown] {
                         ADD_FAILURE() << "the builder stays open";
                         shown->CancelBtn->click();
                     });
            });
            (b->*c.picker)->click();
        });
        EXPECT_FALSE(ShowExpressionBuilder("", expression, nullptr, nullptr, nullptr));
        EXPECT_EQ(expression, "");
    }

    TBREvEnvironment env;
    env.DefineEntry("A", "1");
    later([&] {
        auto* e = top_level<TBREnvironmentEditor>("EnvironmentEditor");
        ASSERT_NE(e, nullptr);
        later([e] {
            QPointer<TBRExpressionBuilder> inner = e->findChild<TBRExpressionBuilder*>("ExpressionBuilder");
            ASSERT_TRUE(inner);
            e->close();
            when([inner] { return !inner; }, [] {},
                 [inner] {
                     ADD_FAILURE() << "the nested builder still waits in a closed editor";
                     inner->CancelBtn->click();
                 });
        });
        e->UDFGrid->setCurrentCell(0, 1);
        e->EditBtn->click();
    });
    ShowEnvironmentEditor(&env, false);
    EXPECT_EQ(env.Entry(0)->ExpressionText(), "1");
}


// Keys typed into whatever has the focus act on the level in front and on
// it only, also in a builder inside the environment editor that a
// builder's Modify variables opened: the pickers open by their shortcuts,
// Tab and Space; Escape on any picker page (data field, function,
// arguments, variable) leaves that page, and the builder, the editor and
// the first builder stay; Enter takes a picker's choice and confirms a
// builder; Tab never leaves the builder, and the editor's shortcuts
// (Alt+A, Alt+D, Alt+G, ...) do nothing under it. The nested builder offers
// the datasets of the builder that opened the editor.
TEST_F(BuilderDialogs, KeysActOnTheLevelInFront) {
    TComponent root(nullptr);
    auto* ds = new TMemoryDataSet(&root);
    ds->SetName("Customers");
    ds->AddField("Id", ftInteger);
    ds->AppendRecord({data::Value("7")});
    ds->Open();
    TBREvEnvironment env;
    env.DefineEntry("A", "1");
    QPointer<TBRExpressionBuilder> outer, inner;
    QPointer<TBREnvironmentEditor> editor;
    const auto one_level_left = [&](const char* page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(inner && editor && outer);
        EXPECT_TRUE(inner->isVisible());
        EXPECT_TRUE(inner->MainPage->isEnabled());
        EXPECT_TRUE(inner->isAncestorOf(QApplication::focusWidget())) << focused_name();
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->AddBtn->isVisible()) << "the editor's New entry group asks";
        EXPECT_TRUE(outer->isVisible());
        EXPECT_TRUE(outer->VariablePage->isEnabled());
    };
    const auto on_page = [&](QWidget* TBRExpressionBuilder::*page) {
        ASSERT_TRUE(inner);
        EXPECT_TRUE((inner->*page)->isEnabled());
        EXPECT_TRUE((inner->*page)->isAncestorOf(QApplication::focusWidget())) << focused_name();
    };
    builder_tests::steps(
        {
            [&] {
                outer = builder();
                type(Qt::Key_V, Qt::AltModifier);
            },
            [&] { type(Qt::Key_M, Qt::AltModifier); },
            [&] {
                editor = top_level<TBREnvironmentEditor>("EnvironmentEditor");
                ASSERT_TRUE(editor);
                editor->UDFGrid->setCurrentCell(0, 1);
                editor->UDFGrid->setFocus();
                type(Qt::Key_E, Qt::AltModifier);
            },
            [&] {
                inner = builder();
                ASSERT_TRUE(inner);
                EXPECT_NE(inner, outer);
                EXPECT_EQ(inner->AvailableDatasets->count(), 1);
                tab_stays_inside(inner);
                inner->ExpressionEdit->setFocus();
                // The editor's shortcuts: none reaches it.
                for (const Qt::Key key : {Qt::Key_A, Qt::Key_G, Qt::Key_L, Qt::Key_E}) type(key, Qt::AltModifier);
            },
            [&] {
                one_level_left("the editor's shortcuts");
                EXPECT_TRUE(editor->LocalCB->isChecked());
                type(Qt::Key_D, Qt::AltModifier);
            },
            [&] {
                on_page(&TBRExpressionBuilder::DataFieldPage);
                type(Qt::Key_Escape);
            },
            [&] {
                one_level_left("data field");
                type(Qt::Key_V, Qt::AltModifier);
            },
            [&] {
                on_page(&TBRExpressionBuilder::VariablePage);
                type(Qt::Key_Escape);
            },
            [&] {
                one_level_left("variable");
                type(Qt::Key_F, Qt::AltModifier);
            },
            [&] {
                on_page(&TBRExpressionBuilder::FunctionPage);
                type(Qt::Key_Escape);
            },
            [&] {
                one_level_left("function");
                type(Qt::Key_F, Qt::AltModifier);
            },
            [&] {
                select(inner->Categories, "Logical");
                select(inner->AvailableFunc, "IF");
                inner->AvailableFunc->setFocus();
                type(Qt::Key_Return);
            },
            [&] {
                // The argument page opens with its first box focused.
                EXPECT_EQ(focused_name(), "ArgumentEdit1");
                type_text("TRUE");
                type(Qt::Key_Escape);
            },
            [&] {
                one_level_left("arguments");
                // Tab Space: the Database field button; Tab Enter takes the
                // dataset's first field.
                inner->ExpressionEdit->setFocus();
                type(Qt::Key_Tab);
                EXPECT_EQ(focused_name(), "InsertDataFieldBtn");
                type(Qt::Key_Space);
            },
            [&] {
                on_page(&TBRExpressionBuilder::DataFieldPage);
                type(Qt::Key_Tab);
                type(Qt::Key_Return);
            },
            [&] {
                one_level_left("data field taken");
                EXPECT_EQ(inner->ExpressionEdit->toPlainText(), "Customers.Id");
                type(Qt::Key_F, Qt::AltModifier);
            },
            [&] {
                select(inner->Categories, "Statistical");
                select(inner->AvailableFunc, "COUNT");
                inner->AvailableFunc->setFocus();
                type(Qt::Key_Return);
            },
            [&] {
                EXPECT_EQ(inner->ExpressionEdit->toPlainText(), "Customers.IdCOUNT");
                inner->ClearBtn->setFocus();
                inner->ExpressionEdit->setFocus();
                type(Qt::Key_Backspace);
                type(Qt::Key_Return);
            },
            [&] {
                EXPECT_FALSE(inner) << "Enter did not confirm the nested builder";
                ASSERT_TRUE(editor);
                EXPECT_EQ(editor->UDFGrid->item(0, 1)->text(), "Customers.IdCOUN");
                EXPECT_TRUE(editor->isAncestorOf(QApplication::focusWidget())) << focused_name();
                type(Qt::Key_Return);   // the editor's OK
            },
            [&] {
                EXPECT_FALSE(editor && editor->isVisible());
                select(outer->AvailableVariables, "A");
                outer->AvailableVariables->setFocus();
                type(Qt::Key_Return);
            },
            [&] {
                EXPECT_EQ(outer->ExpressionEdit->toPlainText(), "A");
                outer->ExpressionEdit->setFocus();
                type(Qt::Key_Return);
            },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    std::string expression;
    EXPECT_TRUE(ShowExpressionBuilder("", expression, &root, &env, nullptr));
    builder_tests::finish_steps();
    EXPECT_EQ(expression, "A");
    EXPECT_EQ(env.Entry(0)->ExpressionText(), "Customers.IdCOUN");
}

// The function-argument builder: an argument's "..." opens a builder
// inside the first; Tab stays in it, Escape cancels it alone and gives the
// focus back to the argument's box, whose page stays in front; its OK
// writes the box, and the whole call is inserted.
TEST_F(BuilderDialogs, KeysInTheArgumentBuilder) {
    QPointer<TBRExpressionBuilder> outer, inner;
    builder_tests::steps(
        {
            [&] {
                outer = builder();
                ASSERT_TRUE(outer);
                type(Qt::Key_F, Qt::AltModifier);
            },
            [&] {
                select(outer->Categories, "Logical");
                select(outer->AvailableFunc, "IF");
                outer->AvailableFunc->setFocus();
                type(Qt::Key_Return);
            },
            [&] {
                EXPECT_EQ(focused_name(), "ArgumentEdit1");
                type_text("TRUE");
                // The main page's Database field, Variable and Validate are
                // disabled under the argument page: no letter either.
                for (Qt::Key key : {Qt::Key_D, Qt::Key_V, Qt::Key_T, Qt::Key_Q}) type(key, Qt::AltModifier);
                type(Qt::Key_Tab);
                type(Qt::Key_Tab);
                EXPECT_EQ(focused_name(), "ArgumentEdit2");
                type(Qt::Key_Tab);
                EXPECT_EQ(focused_name(), "ArgumentBuilder2");
                type(Qt::Key_Space);
            },
            [&] {
                inner = builder();
                ASSERT_TRUE(inner && inner != outer);
                tab_stays_inside(inner);
                inner->ExpressionEdit->setFocus();
                type_text("1 + 1");
                type(Qt::Key_Escape);
            },
            [&] {
                EXPECT_FALSE(inner) << "Escape did not cancel the argument's builder";
                EXPECT_TRUE(outer->FuncParamsPage->isEnabled());
                EXPECT_EQ(focused_name(), "ArgumentEdit2");
                type(Qt::Key_Tab);
                type(Qt::Key_Space);
            },
            [&] {
                inner = builder();
                ASSERT_TRUE(inner && inner != outer);
                type_text("3");
                type(Qt::Key_Return);
            },
            [&] {
                EXPECT_FALSE(inner) << "Enter did not confirm the argument's builder";
                EXPECT_EQ(focused_name(), "ArgumentEdit2");
                type(Qt::Key_Return);
            },
            [&] {
                EXPECT_TRUE(outer->MainPage->isEnabled());
                type(Qt::Key_Return);
            },
            builder_tests::closed_at_last,
        },
        0, builder_tests::kKeyInterval);
    std::string expression;
    EXPECT_TRUE(ShowExpressionBuilder("", expression, nullptr, nullptr, nullptr));
    builder_tests::finish_steps();
    EXPECT_EQ(expression, "IF(TRUE,3,)");
}

// In the environment editor's New entry group Enter confirms the entry and
// Escape cancels the group only; at the editor's own level Escape is its
// Cancel: it closes the editor and drops the entry added.
TEST_F(BuilderDialogs, NewEntryGroupTakesEnterAndEscape) {
    TBREvEnvironment env;
    QPointer<TBREnvironmentEditor> e;
    steps({
        [&] {
            e = top_level<TBREnvironmentEditor>("EnvironmentEditor");
            e->AddBtn->click();
        },
        [&] {
            e->Name->setText("first");
            e->Expression->setText("1 + 1");
            QTest::keyClick(e->Expression, Qt::Key_Return);
        },
        [&] {
            EXPECT_TRUE(e->AddBtn->isVisible());
            EXPECT_EQ(e->UDFGrid->rowCount(), 1);
            e->AddBtn->click();
        },
        [&] {
            e->Name->setText("second");
            QTest::keyClick(e->Name, Qt::Key_Escape);
        },
        [&] {
            EXPECT_TRUE(e->isVisible()) << "Escape closed the editor";
            EXPECT_TRUE(e->AddBtn->isVisible());
            EXPECT_EQ(e->UDFGrid->rowCount(), 1);
            QTest::keyClick(e->UDFGrid, Qt::Key_Escape);
        },
        [&] {
            if (e && e->isVisible()) {
                ADD_FAILURE() << "Escape did not close the editor";
                e->OKBtn->click();
            }
        },
    });
    ShowEnvironmentEditor(&env, false);
    builder_tests::finish_steps();
    EXPECT_EQ(env.Count(), 0);
}

// The environment editor keeps its changes (names, expressions, entries
// added and deleted, local and global) with OK and drops them all with
// Cancel, Escape or closing its window; it says so.
TEST_F(BuilderDialogs, EnvironmentEditorKeepsOrDropsAsItsButtonSays) {
    struct Case {
        const char* what;
        std::function<void(TBREnvironmentEditor*)> end;
        bool kept;
    };
    const Case cases[] = {
        {"OK", [](TBREnvironmentEditor* e) { e->OKBtn->click(); }, true},
        {"Enter", [](TBREnvironmentEditor* e) { QTest::keyClick(e->UDFGrid, Qt::Key_Return); }, true},
        {"Cancel", [](TBREnvironmentEditor* e) { e->CancelBtn->click(); }, false},
        {"Escape", [](TBREnvironmentEditor* e) { QTest::keyClick(e->UDFGrid, Qt::Key_Escape); }, false},
        {"closing the window", [](TBREnvironmentEditor* e) { e->close(); }, false},
    };
    // Compiling in other tests may have left the application environment
    // prepared, where its expressions cannot be edited.
    while (ApplicationEnvironment().IsPrepared()) ApplicationEnvironment().UnprepareEntries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBREvEnvironment env;
        env.DefineEntry("A", "1");
        env.DefineEntry("B", "2");
        ApplicationEnvironment().DefineEntry("GLOBALONE", "1");
        QPointer<TBREnvironmentEditor> e;
        steps({
            [&] {
                e = top_level<TBREnvironmentEditor>("EnvironmentEditor");
                ASSERT_TRUE(e);
                EXPECT_EQ(e->Note->text(), "OK keeps the changes, Cancel drops them.");
                e->UDFGrid->item(0, 0)->setText("first");
                e->UDFGrid->item(0, 1)->setText("10");
                e->UDFGrid->setCurrentCell(1, 0);
                e->DeleteBtn->click();
                e->AddBtn->click();
            },
            [&] {
                e->Name->setText("third");
                e->Expression->setText("3");
                e->NewOKBtn->click();
            },
            [&] {
                e->GlobalCB->setChecked(true);
                e->UDFGrid->item(e->UDFGrid->findItems("GLOBALONE", Qt::MatchExactly).first()->row(), 1)->setText("5");
                e->LocalCB->setChecked(true);
                c.end(e);
            },
            [&] {
                if (e && e->isVisible()) {
                    ADD_FAILURE() << "the editor stays open";
                    e->OKBtn->click();
                }
            },
        });
        ShowEnvironmentEditor(&env, true);
        builder_tests::finish_steps();
        const auto entries = [](TBREvEnvironment& environment) {
            std::vector<std::string> out;
            for (int i = 0; i < environment.Count(); ++i)
                out.push_back(environment.Strings(i) + "=" + environment.Entry(i)->ExpressionText());
            return out;
        };
        const std::vector<std::string> kept = {"FIRST=10", "THIRD=3"}, found = {"A=1", "B=2"};
        EXPECT_EQ(entries(env), c.kept ? kept : found);
        EXPECT_EQ(report::variable_value(nullptr, "GLOBALONE"), c.kept ? "5" : "1");
        ApplicationEnvironment().RemoveEntry("GLOBALONE");
    }
}
