#!/usr/bin/python3
"""The layering check run on small objects made for the purpose: an object
that breaks each rule is refused, with the rule, the object and the symbol;
a clean tree passes."""

import os
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layering.py")
sys.path.insert(0, HERE)
from cxx_declarations import namespace_declarations  # noqa: E402
from layering_support import SourceTree, TreeTestCase, test_main  # noqa: E402

# Sources of the made-up tree, by path under the root.
SOURCES = {
    "platform/os/Os.cpp": "namespace os { int file_size(const char*) { return 1; } }\n",
    "platform/os/Other.cpp": "namespace os { int other() { return 2; } }\n",
    "eng/Eng.cpp": textwrap.dedent("""\
        #include <cstring>
        #include <string>
        namespace os { int file_size(const char*); }
        std::string eng_name(const char* p) { char b[8]; std::memcpy(b, p, 8); return std::string(b, 8)
                                              + std::to_string(os::file_size(p)); }
        """),
    "eng/LocalTime.cpp": textwrap.dedent("""\
        #include <ctime>
        int eng_year(long s) { std::time_t t = s; std::tm tm{}; ::localtime_r(&t, &tm); return tm.tm_year; }
        """),
    "eng/UsesOther.cpp": "namespace os { int other(); }\nint eng_other() { return os::other(); }\n",
    "eng/Main.cpp": "int main() { return 0; }\n",
    "eng/tool/tool.cpp": textwrap.dedent("""\
        #include <fstream>
        #include <string>
        int main(int, char** argv) { std::ifstream in(argv[1]); std::string s; in >> s; return s.empty(); }
        """),
    "eng/tool/clean_tool.cpp": "#include <string>\nstd::string eng_name(const char*);\n"
                                "int main(int, char** argv) { return eng_name(argv[0]).empty(); }\n",
    "eng2/Eng2.cpp": "int eng2() { return 3; }\n",
    "report/x/BRNames.h": textwrap.dedent("""\
        #pragma once
        class TBandReport { public: void Run(); };
        void InitReportDefaults();
        namespace report { int row_count(); }
        """),
    "report/x/Names.cpp": textwrap.dedent("""\
        #include "BRNames.h"
        namespace report { int row_count() { return 1; } }
        void InitReportDefaults() {}
        void TBandReport::Run() {}
        """),
    # An interface name defined inside namespace report, a helper defined
    # globally.
    "report/y/BRMisplaced.h": "#pragma once\nvoid InitReportDefaults();\n",
    "report/y/Misplaced.cpp": "#include \"BRMisplaced.h\"\nnamespace report { void InitReportDefaults() {} }\n"
                              "int BandTypeCount() { return 4; }\n",
    # A header of our own declaring a helper globally; a unit header that
    # opens namespace report twice and declares an interface name in it.
    "report/z/RunHelpers.h": "#pragma once\nint row_total();\nnamespace report { class Run; }\n",
    "report/z/BRSplit.h": textwrap.dedent("""\
        #pragma once
        namespace report { class Slot; }
        class TBREvaluator;
        namespace report { struct Row { int x; }; }
        enum TBRBandType { btTitle, btDetail };
        namespace report {
        // An interface name in our namespace.
        inline constexpr int btDetail = 1;
        namespace detail { int helper(); }
        }
        """),
    "report/z/Split.cpp": "#include \"BRSplit.h\"\n#include \"RunHelpers.h\"\nint row_total() { return 0; }\n",
    "eng/tests/EngTest.cpp": "#include <string>\nstd::string eng_name(const char*);\n"
                             "int main() { return eng_name(\"x\").empty(); }\n",
    "platform/os/tests/OsTest.cpp": "int main() { return 0; }\n",
    "app/App.cpp": "int app_x() { return 5; }\n",
    "top/Top.cpp": "#include <string>\nstd::string eng_name(const char*);\n"
                   "int top() { return int(eng_name(\"y\").size()); }\n",
}

BASE = [
    ("platform_os", "STATIC_LIBRARY", "platform/os", ["platform/os/Os.cpp", "platform/os/Other.cpp"], []),
    ("eng", "STATIC_LIBRARY", "eng", ["eng/Eng.cpp"], ["platform_os"]),
    ("eng-tool", "EXECUTABLE", "eng", ["eng/tool/clean_tool.cpp"], ["eng"]),
    ("top", "STATIC_LIBRARY", "top", ["top/Top.cpp"], ["eng"]),
    ("eng_tests", "EXECUTABLE", "eng", ["eng/tests/EngTest.cpp"], ["eng"]),
]
REPORT_X = ("report_x", "STATIC_LIBRARY", "report/x", ["report/x/Names.cpp"], [])
REPORT_Y = ("report_y", "STATIC_LIBRARY", "report/y", ["report/y/Misplaced.cpp"], [])
REPORT_Z = ("report_z", "STATIC_LIBRARY", "report/z", ["report/z/Split.cpp"], [])
KINDS = {"eng-tool": "tool", "eng_tests": "test", "platform_os_tests": "test"}


class Tree(SourceTree):
    """Compiles each source once and writes manifests for lists of targets."""

    def __init__(self, root):
        super().__init__(root, SOURCES)

    def run(self, targets, missing=()):
        lines = [f"root\t\t{self.root}", f"binary\t\t{self.build}", "engine\t\teng", "engine\t\teng2",
                 "engine\t\ttop", "engine\t\treport"]
        for name, ty, folder, sources, links in targets:
            lines += [f"target\t{name}\t{ty}", f"dir\t{name}\t{self.root}/{folder}"]
            if name in KINDS:
                lines.append(f"kind\t{name}\t{KINDS[name]}")
            objs = []
            for src in sources:
                lines.append(f"source\t{name}\t{self.root}/{src}")
                obj = self.object_of(src, ["-std=c++20", "-O0"], src + ".o")
                objs.append(obj + ".missing" if src in missing else obj)
            lines.append(f"objects\t{name}\t" + "\t".join(objs))
            lines += [f"link\t{name}\t{link}" for link in links]
        return self.check(CHECK, lines)


def replace(targets, name, **changes):
    out = []
    for t in targets:
        if t[0] == name:
            fields = dict(zip(("name", "ty", "folder", "sources", "links"), t))
            fields.update(changes)
            t = (fields["name"], fields["ty"], fields["folder"], fields["sources"], fields["links"])
        out.append(t)
    return out


class LayeringCheck(TreeTestCase):
    TREE = Tree

    def test_clean_tree_passes(self):
        status, output = self.tree.run(BASE)
        self.assertEqual(status, 0, output)
        self.assertIn("nothing found", output)

    def test_each_rule_refuses_its_object(self):
        eng_sources = ["eng/Eng.cpp"]
        cases = [
            # (what, targets, expected finding)
            ("an engine calls a POSIX function",
             replace(BASE, "eng", sources=eng_sources + ["eng/LocalTime.cpp"]),
             "engine-calls: eng: eng/LocalTime.cpp.o: localtime_r"),
            ("an engine links a library that links Qt",
             replace(BASE, "eng", links=["platform_os", "platform_ui"]) +
             [("platform_ui", "STATIC_LIBRARY", "platform/ui", [], ["Qt6::Widgets"])],
             "engine-calls: eng: links platform_ui"),
            ("a tool reads a file with std::ifstream",
             replace(BASE, "eng-tool", sources=["eng/tool/tool.cpp"]),
             "tool-files: eng-tool: eng/tool/tool.cpp.o: std::basic_ifstream<char"),
            ("an interface name defined inside namespace report",
             BASE + [REPORT_Y],
             "names: report_y: report/y/Misplaced.cpp.o: report::InitReportDefaults() (InitReportDefaults is an "
             "interface name, declared global in report/y/BRMisplaced.h)"),
            ("an own helper defined in the global namespace",
             BASE + [REPORT_Y],
             "names: report_y: report/y/Misplaced.cpp.o: BandTypeCount() (no unit header declares"),
            ("a header of our own declaring a helper globally",
             BASE + [REPORT_Z],
             "names: report/z/RunHelpers.h:2: row_total (declared outside namespace report in a header of our own"),
            ("a helper declared globally, defined globally",
             BASE + [REPORT_Z],
             "names: report_z: report/z/Split.cpp.o: row_total() (no unit header declares"),
            ("a unit header opening namespace report twice",
             BASE + [REPORT_Z],
             "names: report/z/BRSplit.h: opens namespace report 2 times (lines 4, 6)"),
            ("a header declaring an interface name inside namespace report",
             BASE + [REPORT_Z],
             "names: report/z/BRSplit.h:8: report::btDetail (an interface name, declared global in "
             "report/z/BRSplit.h)"),
            ("two libraries in one folder",
             BASE + [("eng_more", "STATIC_LIBRARY", "eng", ["eng/UsesOther.cpp"], ["platform_os"])],
             "folders: eng: sources of eng, eng_more"),
            ("a test compiles a higher folder's source",
             replace(BASE, "eng_tests", sources=["eng/tests/EngTest.cpp", "top/Top.cpp"]),
             "test-sources: eng_tests: compiles top/Top.cpp, outside eng"),
            ("a test links a library above its folder's",
             replace(BASE, "eng_tests", links=["eng", "top"]),
             "test-layer: eng_tests: links top, which is above eng of its own folder"),
            ("a platform test links the program's library",
             BASE + [("platform_os_tests", "EXECUTABLE", "platform/os", ["platform/os/tests/OsTest.cpp"],
                      ["platform_os", "app_x"]),
                     ("app_x", "STATIC_LIBRARY", "app", ["app/App.cpp"], ["platform_os"])],
             "test-layer: platform_os_tests: links app_x, which is above platform_os of its own folder"),
            ("a library uses one it does not link",
             BASE + [("eng2", "STATIC_LIBRARY", "eng2", ["eng2/Eng2.cpp", "eng/UsesOther.cpp"], [])],
             "undeclared: eng2: eng/UsesOther.cpp.o: os::other() (defined by platform_os"),
            ("a library defines main()",
             replace(BASE, "eng", sources=eng_sources + ["eng/Main.cpp"]),
             "tool-code: eng: eng/Main.cpp.o: main"),
            ("a library compiles tool code",
             replace(BASE, "eng", sources=eng_sources + ["eng/tool/clean_tool.cpp"]),
             "tool-code: eng: compiles eng/tool/clean_tool.cpp"),
            ("a library outside the lists",
             BASE + [("loose", "STATIC_LIBRARY", "loose", [], [])],
             "unclassified: loose"),
        ]
        for what, targets, finding in cases:
            with self.subTest(what):
                status, output = self.tree.run(targets)
                self.assertEqual(status, 1, output)
                self.assertIn(finding, output)

    def test_names_in_their_place_pass(self):
        # The unit header's global class and routine and the helper in
        # namespace report, declared and defined where the rule puts them.
        status, output = self.tree.run(BASE + [REPORT_X])
        self.assertEqual(status, 0, output)

    def test_header_scanner_names_namespace_scope_declarations(self):
        header = textwrap.dedent("""\
            #pragma once
            #define BIG(x) { x }
            #include "a.h"
            TAMBLERO_EXCEPTION(EBRError, Exception)
            class TBRPrinter;  // forward: "class Fake {"
            /* struct Hidden { }; */
            enum TBRBandType : int { btTitle = 1 << 2, btDetail };
            enum class TBRUnit { MM, Inches };
            template <class T, int N = 3>
            struct TBRList : TObject { void Add(T t) { int local = 0; (void)local; } int member; };
            using TBRNotifyEvent = void (*)(int);
            typedef int (*TBRCompare)(int, int);
            extern bool StoredFileLoaded;
            inline constexpr int Table[2] = {1, 2};
            const std::array<int, 2>& BandTypeNames();
            inline long Rnd(double x) { return long(x + 0.5); }
            void TBRList<int>::Add(int t) {}
            bool operator==(const TBRList<int>&, const TBRList<int>&);
            namespace report {
            constexpr int BandTypeCount{11};
            namespace detail { std::string quoted(std::string_view s = "a;b}"); }
            }  // namespace report
            namespace report::tool { int run(); }
            extern "C" { int c_entry(); }
            """)
        decls, blocks = namespace_declarations(header)
        self.assertEqual([(d.namespace, d.kind, d.name) for d in decls], [
            ("", "type", "EBRError"), ("", "forward", "TBRPrinter"), ("", "enum", "TBRBandType"),
            ("", "enumerator", "btTitle"), ("", "enumerator", "btDetail"), ("", "enum", "TBRUnit"),
            ("", "type", "TBRList"), ("", "alias", "TBRNotifyEvent"), ("", "alias", "TBRCompare"),
            ("", "variable", "StoredFileLoaded"), ("", "variable", "Table"), ("", "function", "BandTypeNames"),
            ("", "function", "Rnd"), ("report", "variable", "BandTypeCount"),
            ("report::detail", "function", "quoted"), ("report::tool", "function", "run"),
            ("", "function", "c_entry")])
        self.assertEqual(blocks, [("report", 19), ("report::tool", 23)])
        self.assertEqual({d.block for d in decls if d.namespace.startswith("report")}, {0, 1})

    def test_missing_objects_are_reported(self):
        status, output = self.tree.run(BASE, missing={"eng/Eng.cpp"})
        self.assertEqual(status, 1, output)
        self.assertIn("not-built: eng", output)


if __name__ == "__main__":
    test_main()
