// The archive tool's packing commands.

#include "archive/tool/CompressCommands.h"
#include "archive/tool/ToolJson.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

#include "archive/arcGbls.h"
#include "archive/arcErrors.h"
#include "archive/arcZip.h"
#include "platform/core/CodePages.h"
#include "platform/os/StandardOutput.h"
#include "platform/os/ToolOptions.h"

#include <cerrno>
#include "platform/os/Files.h"

namespace archive {

namespace {

std::vector<std::string> split_commas(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ',') { out.push_back(cur); cur.clear(); }
        else cur += c;
    }
    out.push_back(cur);
    return out;
}

// One line of what the tool says on Err. Names in it (of files, of
// entries an archive holds) show their control characters escaped, as the
// listing shows them (^[, ^J, M-^[ for U+009B): nothing in a name reaches
// the terminal as a command.
void tell(std::ostream& Err, const std::string& line) { Err << os::shown_text(line) << "\n"; }

// Reports errors on Err as "archive-tool: FILE: CODE TEXT (DETAIL)", the
// detail left out when it only repeats the text.
void report_errors(TZip& zip, std::ostream& Err) {
    zip.OnError = [&Err](TZipCommon&, const std::string& f, const std::string& x, const std::string&, int code) {
        const std::string text = ErrorText(code);
        std::string line = "archive-tool: ";
        if (!f.empty()) line += f + ": ";
        line += std::to_string(code) + " " + text;
        if (!x.empty() && x != text) line += " (" + x + ")";
        tell(Err, line);
    };
}

// Whether an archive that must exist cannot be read; says why on Err in the
// system's words ("archive-tool: A.zip: No such file or directory").
bool archive_unreadable(const std::string& path, std::ostream& Err) {
    if (RefusedAsNotRegular(path, Err)) return true;
    const int error = os::read_open_error(path);
    if (error == 0) return false;
    tell(Err, os::file_error_line("archive-tool", path, error));
    return true;
}

// Why a file named or found is left out when it is the command's own
// standard output (1) or error (2).
std::string own_stream(int stream) {
    return stream == 1 ? "it is this command's standard output" : "it is this command's standard error";
}

// A path of the pass as the user typed it: a bare name's file is found in
// the current folder, which is not repeated.
std::string as_given(const std::string& path) {
    const std::string here = os::current_dir();
    return path.rfind(here, 0) == 0 && path.size() > here.size() ? path.substr(here.size()) : path;
}

// "name~N.ext" for the first N whose name is not the one asked about.
std::string numbered_name(const std::string& name, int n) {
    const std::string dir = ExtractFilePath(name), file = ExtractFileName(name);
    const std::size_t dot = file.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : file.substr(dot);
    return dir + stem + "~" + std::to_string(n) + ext;
}

// An entry's name as the comment listing shows it and --entry takes it: a
// name that is no UTF-8 (made in Latin-1) in the characters its bytes are
// in Windows-1252.
std::string readable_name(const std::string& name) {
    return core::is_valid_utf8(name) ? name : core::to_utf8(name, core::CodePage::Windows1252);
}

// A command given too little to run: the problem, then that command's lines
// of the usage; answers 2.
int usage_of(const std::string& command, const std::string& problem, std::ostream& Err) {
    const std::string usage = std::string("usage: archive-tool ") + CompressCommandsUsage();
    return os::usage_error("archive-tool",
                           "usage: archive-tool " + command + " ...\n" +
                               os::command_usage(usage, "archive-tool", command),
                           Err, problem);
}

// A component of archive-tool: no one is there to insert disks, so an archive
// on a removable drive (a USB stick, a card) is one file, as on any other.
void one_file_on_every_drive(TZip& zip) { zip.SpanRemovableDrives = false; }

// What the options of compress and delete set: the component, and how the
// command answers its questions.
struct CompressRun {
    TZip& zip;
    bool events = false;
    enum { kNewer, kReplace, kKeep } changed = kNewer;
    bool rename_old = false, make_writeable = false;
};

// A word an option takes and the value it stands for.
template <class T>
struct Word {
    const char* word;
    T value;
};

// The value of `v` among `words`; "unknown WHAT V" when none.
template <class T, std::size_t N>
T pick(const std::string& v, const Word<T> (&words)[N], const char* what) {
    for (const Word<T>& w : words)
        if (v == w.word) return w.value;
    throw std::runtime_error(std::string("unknown ") + what + " " + v);
}

constexpr Word<TDeflateType> kLevels[] = {{"store", dtDeflateS}, {"0", dtDeflateS}, {"fast", dtDeflateF},
                                         {"1", dtDeflateF},      {"normal", dtDeflateN}, {"6", dtDeflateN},
                                         {"max", dtDeflateX},    {"9", dtDeflateX}};
constexpr Word<TStoredDirNames> kNameModes[] = {{"none", sdNone},         {"absolute", sdAbsolute},
                                                {"no-drive", sdAbsoluteNoDrv}, {"no-root", sdAbsoluteNoRoot},
                                                {"relative", sdRelative}, {"relative-start", sdRelativeStoreStart}};
constexpr Word<TDateAttribute> kDateModes[] = {{"file", daFileDate}, {"system", daSysDate}, {"newest", daMaxFileDate}};
constexpr Word<TSwitch> kSwitches[] = {{"add", swAdd}, {"refresh", swRefresh}, {"move", swMove}, {"delete", swDelete}};

// The folder --temp-dir names: it must be there (the component would make
// the whole path of a mistyped name).
const std::string& temp_folder(const std::string& v) {
    const auto st = os::file_status(v);
    if (!st) throw std::runtime_error(v + ": " + std::strerror(ENOENT));
    if (!st->is_directory()) throw std::runtime_error(v + ": " + std::strerror(ENOTDIR));
    return v;
}

int thread_count(const std::string& v) {
    const auto n = os::bounded_integer(v, 1, 64);
    if (!n) throw std::runtime_error("--threads takes 1 to 64, not " + v);
    return static_cast<int>(*n);
}

// One option: its name, whether a value follows it, whether delete takes it
// too, and what it sets.
struct CompressOption {
    const char* name;
    bool takes_value;
    bool for_delete;
    void (*apply)(CompressRun& run, const std::string& value);
};

using OptValue = const std::string&;
constexpr CompressOption kCompressOptions[] = {
    {"--temp-dir", true, true, [](CompressRun& r, OptValue v) { r.zip.SetTempDir(temp_folder(v)); }},
    {"--in-memory", false, true, [](CompressRun& r, OptValue) { r.zip.CompressionMethod = cmInMemory; }},
    {"--events", false, true, [](CompressRun& r, OptValue) { r.events = true; }},
    {"--make-writeable", false, true, [](CompressRun& r, OptValue) { r.make_writeable = true; }},
    {"--level", true, false, [](CompressRun& r, OptValue v) { r.zip.DeflateType = pick(v, kLevels, "level"); }},
    {"--threads", true, false, [](CompressRun& r, OptValue v) { r.zip.Threads = thread_count(v); }},
    {"--store", false, false, [](CompressRun& r, OptValue) { r.zip.SetCompressMethod(cmStore); }},
    {"--store-types", true, false, [](CompressRun& r, OptValue v) { SetLines(r.zip.StoreFilesOfType, split_commas(v)); }},
    {"--password", true, false, [](CompressRun& r, OptValue v) { r.zip.Password = v; }},
    {"--encrypt-headers", false, false, [](CompressRun& r, OptValue) { r.zip.EncryptHeaders = true; }},
    {"--names", true, false, [](CompressRun& r, OptValue v) { r.zip.StoredDirNames = pick(v, kNameModes, "name mode"); }},
    {"--no-recurse", false, false, [](CompressRun& r, OptValue) { r.zip.RecurseDirs = false; }},
    {"--hidden-dirs", false, false, [](CompressRun& r, OptValue) { r.zip.IncludeHiddenDirs = true; }},
    {"--no-hidden-dirs", false, false, [](CompressRun& r, OptValue) { r.zip.IncludeHiddenDirs = false; }},
    {"--empty-dirs", false, false, [](CompressRun& r, OptValue) { r.zip.StoreEmptySubDirs = true; }},
    {"--exclude", true, false, [](CompressRun& r, OptValue v) { r.zip.ExcludeSpec.Add(v); }},
    {"--date", true, false, [](CompressRun& r, OptValue v) { r.zip.DateAttribute = pick(v, kDateModes, "date mode"); }},
    {"--oem", false, false, [](CompressRun& r, OptValue) { r.zip.Utf8Names = false; }},
    {"--no-oem", false, false, [](CompressRun& r, OptValue) { r.zip.TranslateOemChar = false; }},
    {"--switch", true, false, [](CompressRun& r, OptValue v) { r.zip.Switch = pick(v, kSwitches, "switch"); }},
    {"--replace", false, false, [](CompressRun& r, OptValue) { r.changed = CompressRun::kReplace; }},
    {"--keep", false, false, [](CompressRun& r, OptValue) { r.changed = CompressRun::kKeep; }},
    {"--rename-old", false, false, [](CompressRun& r, OptValue) { r.rename_old = true; }},
    {"--verify-before-delete", false, false, [](CompressRun& r, OptValue) { r.zip.VerifyBeforeDelete = true; }},
    {"--final-delete", false, false, [](CompressRun& r, OptValue) { r.zip.DeleteOptions = doFinal; }},
};

// Walks the arguments of compress and delete as zip reads its own: options
// before the archive's name, after it and among the names, until "--"
// (dropped), after which every argument is a name. Hands each option to
// `take` with its row (null for an unknown option) and its value; answers
// the positions of the arguments that are no options, the archive's first.
template <class Take>
std::vector<std::size_t> walk_compress_options(const std::vector<std::string>& args, Take take) {
    std::vector<std::size_t> names;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        if (!options || opt.rfind("--", 0) != 0) {
            names.push_back(i);
            continue;
        }
        if (opt == "--") {
            options = false;
            continue;
        }
        const auto* row = std::find_if(std::begin(kCompressOptions), std::end(kCompressOptions),
                                       [&](const CompressOption& o) { return opt == o.name; });
        if (row == std::end(kCompressOptions)) {
            take(nullptr, opt, std::string());
            continue;
        }
        if (row->takes_value && i + 1 >= args.size()) throw std::runtime_error("missing value for " + opt);
        take(row, opt, row->takes_value ? args[++i] : std::string());
    }
    return names;
}

// Reads the options into `run`; answers the arguments that are no options,
// the archive's name first.
std::vector<std::string> read_compress_options(const std::vector<std::string>& args, CompressRun& run, bool deleting) {
    const std::vector<std::size_t> at =
        walk_compress_options(args, [&](const CompressOption* row, const std::string& opt, OptValue value) {
            if (row == nullptr || (deleting && !row->for_delete)) throw std::runtime_error("unknown option " + opt);
            row->apply(run, value);
        });
    std::vector<std::string> names;
    for (const std::size_t i : at) names.push_back(args[i]);
    return names;
}

int compress(std::vector<std::string> args, std::ostream& Out, std::ostream& Err, bool deleting) {
    TZip zip;
    zip.SetArcType(atZip);
    one_file_on_every_drive(zip);
    // Names on Linux differ by case: README and readme are two files.
    zip.MatchCase = true;
    // A Linux tool: names that are not plain ASCII go in UTF-8 with the
    // language flag, which every reader here honours (--oem: code page 850).
    zip.Utf8Names = true;
    // Entries carry their time in UTC too, as zip's do: whether a file is
    // newer than its entry does not depend on the zone an update runs in.
    zip.UtcTimes = true;
    if (deleting) zip.Switch = swDelete;
    // Folders whose names start with a dot are packed, as zip -r packs them
    // (--no-hidden-dirs leaves them out).
    zip.IncludeHiddenDirs = true;
    CompressRun run{zip};
    args = read_compress_options(args, run, deleting);
    int i = 0;
    const int argc = static_cast<int>(args.size());
    const bool events = run.events, rename_old = run.rename_old, make_writeable = run.make_writeable;
    const auto changed = run.changed;
    if (argc - i < 2) {
        const std::string missing = argc - i < 1 ? "no archive given" : deleting ? "no mask given" : "no file given";
        return usage_of(deleting ? "delete" : "compress", missing, Err);
    }
    // An archive is written whole to a file (a temporary one beside it first), never to a stream:
    // "-" is refused rather than made a file named "-.zip", and so is any name that opens to
    // standard output or standard error (/dev/stdout, the file a stream was sent to).
    if (const int stream = os::standard_stream_of(args[i])) {
        tell(Err, "archive-tool: " + args[i] + ": an archive is written to a file, not to " +
                      (stream == 1 ? "standard output" : "standard error"));
        return 2;
    }
    zip.SetArchiveFile(args[i++]);
    // An archive to delete from must be there; one to update must be readable.
    if ((deleting || os::link_status(zip.ArchiveFile())) && archive_unreadable(zip.ArchiveFile(), Err)) return 1;
    // A file named to pack that is this command's own standard output or
    // error (a log in the folder packed, named by the shell's `*`) grows
    // while the pass reads it: it is left out, said once, and the rest packed.
    std::vector<std::string> named;
    for (; i < argc; ++i) {
        const bool mask = args[i].find_first_of("*?") != std::string::npos;
        if (!deleting && !mask && os::file_status(args[i]).value_or(os::FileStatus{}).is_regular()) {
            if (const int stream = os::standard_stream_of(args[i])) {
                tell(Err, "archive-tool: " + args[i] + ": left out: " + own_stream(stream));
                continue;
            }
        }
        named.push_back(args[i]);
    }
    // The archive is never one of the files packed into it.
    if (!deleting) {
        try {
            os::refuse_output_over_inputs(zip.ArchiveFile(), named);
        } catch (const EFCreateError& e) {
            tell(Err, os::error_line("archive-tool", e.Message()));
            return 1;
        }
    }
    // Files the pass was given but could not store.
    std::vector<std::string> not_stored;
    // Arguments mean what they mean to zip: a folder, a file, or a mask,
    // named with the path they were given.
    zip.PathArguments = true;
    for (const std::string& arg : named) {
        zip.FileSpec.Add(arg);
        const bool mask = arg.find_first_of("*?") != std::string::npos;
        if (deleting || zip.Switch == swDelete || mask) continue;
        const auto st = os::file_status(arg);
        if (!st) not_stored.push_back(arg + ": no such file or folder");
        else if (!st->is_regular() && !st->is_directory()) not_stored.push_back(arg + ": not a file or folder");
    }

    report_errors(zip, Err);
    // A log kept in the folder packed and written by this run (`>> d/log 2>&1`) grows while
    // the pass reads it: it is left out, said once, and the rest packed.
    zip.OnSkipFile = [&Err](TZipCommon&, const std::string& f) {
        const int stream = os::standard_stream_of(f);
        tell(Err, "archive-tool: " + as_given(f) + ": left out" + (stream ? ": " + own_stream(stream) : ""));
    };
    // Event lines name entries of the archive: shown as the listing shows them.
    auto say = [&Out](const std::string& s) { Out << os::shown_text(s) << "\n"; };
    // An entry already in the archive: by default its file replaces it when
    // the file is newer, and an unchanged one is kept without a word.
    zip.OnReplaceFile = [&, changed, rename_old](TZipCommon&, const std::string& f, const std::string& path,
                                                  double date, double new_date, uint32_t size, uint32_t new_size,
                                                  int, int, bool& replace) {
        if (changed == CompressRun::kReplace) replace = true;
        else if (changed == CompressRun::kKeep || rename_old) replace = false;
        // Newer, or as old at the precision the archive holds (the same
        // second, or the same two-second DOS step) with other bytes.
        else replace = new_date >= date;
        // A file older than its entry is kept out, as zip -u keeps it; but
        // one of another size is not the entry's file as it is: said.
        if (!replace && changed == CompressRun::kNewer && !rename_old && size != new_size)
            not_stored.push_back(as_given(path) + ": not stored (the archive's entry " + f +
                                 " is newer, and of another size; --replace stores the file)");
        if (events) say("OnReplaceFile " + f + (replace ? " True" : " False"));
    };
    // Asked again while the name offered is taken: the next number of the
    // entry's own name (a~2.txt after a~1.txt), never a number of a number;
    // each entry's numbers start at 1.
    int counter = 0;
    std::string asked_about, offered;
    zip.OnRenameDupeFile = [&, rename_old](TZipCommon&, const std::string& f, std::string& n, bool& r) {
        if (!rename_old) {
            r = false;
        } else {
            if (f != offered) {
                asked_about = f;
                counter = 0;
            }
            n = offered = numbered_name(asked_about, ++counter);
        }
        if (events) say("OnRenameDupeFile " + f + (r ? " " + n : " False"));
    };
    if (make_writeable) zip.OnNonWriteableArchive = [](TZipCommon&, const std::string&, bool& w) { w = true; };
    if (events) {
        zip.OnActivate = [&](TObject*) { say("OnActivate"); };
        zip.OnDeactivate = [&](TObject*) { say("OnDeactivate"); };
        zip.OnFileScanStatus = [&](TZipCommon&, const std::string& f, int n, double s) {
            say("OnFileScanStatus " + f + " " + std::to_string(n) + " " + std::to_string(static_cast<long long>(s)));
        };
        zip.OnRecurseDir = [&](TZipCommon&, const std::string& d) { say("OnRecurseDir " + d); };
        zip.OnProgress = [&](TZipCommon&, uint8_t a, uint8_t b) {
            say("OnProgress " + std::to_string(a) + " " + std::to_string(b));
        };
        zip.OnRead = [&](TZipCommon&, int64_t off, int n) {
            say("OnRead " + std::to_string(off) + " " + std::to_string(n));
        };
        zip.OnDeleteFile = [&](TZipCommon&, const std::string& f, int n, int max) {
            say("OnDeleteFile " + f + " " + std::to_string(n) + " " + std::to_string(max));
        };
        zip.OnTmpFileMoveBegin = [&](TStream32&, const std::string& a, const std::string& t) {
            say("OnTmpFileMoveBegin " + a + " " + t);
        };
        zip.OnTmpFileProgress = [&](TZipCommon&, uint8_t a, uint8_t b) {
            say("OnTmpFileProgress " + std::to_string(a) + " " + std::to_string(b));
        };
        zip.OnTmpFileMoveEnd = [&](TStream32&) { say("OnTmpFileMoveEnd"); };
        zip.OnElapsedTime = [&](TZipCommon&, float s) { say("OnElapsedTime " + std::to_string(s)); };
    }
    std::string current;
    zip.OnBegin = [&](TZipCommon&, const std::string& f, int n, bool&) {
        current = f;
        if (events) say("OnBegin " + f + " " + std::to_string(n));
    };
    // Why the file being packed was not stored, when the pass said so.
    std::string reason;
    // What is said of a file not stored whose earlier version the archive keeps.
    auto kept = [&zip] { return zip.ReplacesArchivedEntry() ? "; the archive keeps its earlier copy" : ""; };
    zip.OnEnd = [&](TZipCommon&, const std::string& f, bool ok) {
        if (!ok && !current.empty()) {
            std::string why = reason;
            if (zip.ReplacesArchivedEntry()) why += why.empty() ? "its earlier copy is kept" : kept();
            not_stored.push_back(as_given(current) + ": not stored" + (why.empty() ? "" : " (" + why + ")"));
        }
        current.clear();
        reason.clear();
        if (events) say("OnEnd " + f + " " + (ok ? "True" : "False"));
    };
    bool reported = false;
    // Files the masks found, to say why there was nothing to do.
    int scanned = 0;
    auto scan_status = zip.OnFileScanStatus;
    zip.OnFileScanStatus = [&](TZipCommon& z, const std::string& f, int n, double size) {
        scanned = n;
        if (scan_status) scan_status(z, f, n, size);
    };
    // A directory rebuilt from the local headers: said, the pass goes on,
    // and the run ends with status 1.
    bool rebuilt = false;
    auto inner = zip.OnError;
    zip.OnError = [&](TZipCommon& z, const std::string& f, const std::string& x, const std::string& v, int c) {
        if (c == E_REBUILT) {
            rebuilt = true;
            inner(z, f, x, v, c);
            return;
        }
        reported = true;
        if (c == E_OPENFILE && x.empty() && !current.empty()) {
            // A file that cannot be read is named with the system's reason,
            // not blamed on the archive.
            const int error = os::read_open_error(current);
            tell(Err, os::file_error_line("archive-tool", as_given(current), error ? error : EIO) + kept());
            current.clear();
            return;
        }
        if (c == E_OPENFILE && !x.empty() && f != zip.ArchiveFile()) {
            // A folder that cannot be read, as a file that cannot be read
            // is named: with the system's reason.
            if (const auto st = os::file_status(f); st && st->is_directory()) {
                tell(Err, "archive-tool: " + as_given(f) + ": " + x);
                return;
            }
        }
        if (c == E_WRITE && !current.empty() && f == current) {
            // The file being packed could not be read whole: said with its
            // "not stored" line.
            reason = x;
            return;
        }
        // A source a move leaves where it is: named as it was given.
        if (c == E_SOURCEKEPT) {
            inner(z, as_given(f), x, v, c);
            return;
        }
        std::string detail = x;
        if (c == E_NOTHINGTODO && detail.empty() && !deleting) {
            if (scanned == 0) {
                detail = "no file matches";
                for (int m = 0; m < zip.FileSpec.Count(); ++m) detail += " " + zip.FileSpec[m];
            } else {
                detail = "every file is in the archive as it is";
            }
        }
        inner(z, f, detail, v, c);
    };
    const int done = zip.Compress();
    if (events) Out << "Compress " << done << "\n";
    if (deleting) {
        if (done <= 0 && !reported) {
            std::string line = "archive-tool: no entry of " + zip.ArchiveFile() + " matches";
            for (int m = 0; m < zip.FileSpec.Count(); ++m) line += " " + zip.FileSpec[m];
            tell(Err, line);
        }
        return done > 0 && !rebuilt ? 0 : 1;
    }
    for (const std::string& f : not_stored) tell(Err, "archive-tool: " + f);
    // Every file found is already in the archive as it is on disk.
    if (done <= 0 && !reported && not_stored.empty())
        tell(Err, "archive-tool: " + zip.ArchiveFile() + ": " + std::to_string(E_NOTHINGTODO) + " " +
                      ErrorText(E_NOTHINGTODO) + " (every file is in the archive as it is)");
    return done > 0 && !reported && !rebuilt && not_stored.empty() ? 0 : 1;
}

// An archive to read: the file named, whatever its name, or (as unzip does)
// the name with the default extension when no file has the name itself.
void set_archive_to_read(TZip& zip, const std::string& path) {
    if (os::link_status(path)) zip.DefaultExt.clear();
    zip.SetArchiveFile(path);
}

// The entries of an existing archive through the swRead walk.
int list(const std::string& path, std::ostream& Out, std::ostream& Err) {
    TZip zip;
    zip.Switch = swRead;
    set_archive_to_read(zip, path);
    // The system's reason: no such file, a folder, no permission.
    if (archive_unreadable(os::link_status(zip.ArchiveFile()) ? zip.ArchiveFile() : path, Err)) return 1;
    // A directory rebuilt from the local headers is said, and the listing
    // shown: status 1, as for a warning.
    bool failed = false, rebuilt = false;
    report_errors(zip, Err);
    auto inner = zip.OnError;
    zip.OnError = [&](TZipCommon& z, const std::string& f, const std::string& x, const std::string& v, int c) {
        (c == E_REBUILT ? rebuilt : failed) = true;
        inner(z, f, x, v, c);
    };
    char line[1024];
    std::snprintf(line, sizeof line, "%-8s %10s %10s %-8s %-16s ", "Method", "Size", "Packed", "CRC-32", "Date");
    std::string text = std::string(line) + "Name\n";
    zip.OnRead = [&](TZipCommon&, int64_t, int) {
        const TEntryReport& e = zip.EntryReport();
        const uint32_t dos = e.DosDate;
        char date[32];
        std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u", 1980 + (dos >> 25), (dos >> 21) & 15,
                      (dos >> 16) & 31, (dos >> 11) & 31, (dos >> 5) & 63);
        std::snprintf(line, sizeof line, "%-8s %10lld %10lld %08x %-16s ", e.MethodName.c_str(),
                      static_cast<long long>(e.UncompressedSize), static_cast<long long>(e.CompressedSize), e.CRC,
                      date);
        text += line + os::shown_text(e.FileName) + (e.Encrypted ? " (encrypted)" : "") + "\n";
    };
    zip.Compress();
    if (failed) return 1;
    Out << text;
    return rebuilt ? 1 : 0;
}

// Shows or sets entry comments and the archive comment.
int comment(const std::vector<std::string>& args, std::ostream& Out, std::ostream& Err) {
    if (args.empty()) return usage_of("comment", "no archive given", Err);
    TZip zip;
    one_file_on_every_drive(zip);
    set_archive_to_read(zip, args[0]);
    if (archive_unreadable(os::link_status(zip.ArchiveFile()) ? zip.ArchiveFile() : args[0], Err)) return 1;
    // A directory rebuilt from the local headers is said; the comments are
    // shown or saved, with status 1.
    bool failed = false, rebuilt = false;
    report_errors(zip, Err);
    auto inner = zip.OnError;
    zip.OnError = [&](TZipCommon& z, const std::string& f, const std::string& x, const std::string& v, int c) {
        (c == E_REBUILT ? rebuilt : failed) = true;
        inner(z, f, x, v, c);
    };
    const int count = zip.OpenArchiveDirectory();
    if (failed) return 1;
    bool changing = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--archive" && i + 1 < args.size()) {
            zip.SetArchiveComment(args[++i]);
            changing = true;
        } else if (args[i] == "--entry" && i + 2 < args.size()) {
            const std::string name = args[++i], text = args[++i];
            // The name as stored, else as the listing shows it.
            int found = -1;
            for (const bool shown : {false, true}) {
                for (int n = 0; n < count && found < 0; ++n) {
                    std::string entry, old;
                    int length = 0;
                    zip.GetFileComment(n, entry, length, old);
                    if ((shown ? readable_name(entry) : entry) == name) found = n;
                }
            }
            if (found < 0) {
                tell(Err, "archive-tool: no entry " + name + " in " + args[0]);
                return 1;
            }
            zip.SetFileComment(found, text);
            changing = true;
        } else {
            return usage_of("comment", "unknown or incomplete argument " + args[i], Err);
        }
    }
    if (changing) {
        // A comment refused leaves every comment as it was.
        if (failed) return 1;
        zip.SaveDirectoryChanges();
        return failed || rebuilt ? 1 : 0;
    }
    std::string text;
    int length = 0;
    zip.GetArchiveComment(text, length);
    // One entry a line, as the listing has always been laid out.
    Out << "{\n  \"archive_comment\": " << json_text(text) << ",\n  \"entries\": [";
    for (int n = 0; n < count; ++n) {
        std::string name, entry_comment;
        zip.GetFileComment(n, name, length, entry_comment);
        Out << (n ? ",\n" : "\n") << "    {\"name\": " << json_text(readable_name(name)) << ", \"comment\": "
            << json_text(entry_comment) << "}";
    }
    Out << (count ? "\n  " : "") << "]\n}\n";
    return rebuilt ? 1 : 0;
}

// Moves files to the trash (or deletes them at once with --final).
int recycle(const std::vector<std::string>& args, std::ostream& Err) {
    TDeleteOptions mode = doAllowUndo;
    std::size_t i = 0;
    if (i < args.size() && args[i] == "--final") {
        mode = doFinal;
        ++i;
    }
    if (i >= args.size()) return usage_of("recycle", "no file given", Err);
    int rc = 0;
    for (; i < args.size(); ++i) {
        if (!DeleteOrRecycle(args[i], mode)) {
            tell(Err, std::string("archive-tool: ") + (mode == doFinal ? "cannot delete " : "cannot move to the trash ") +
                          args[i]);
            rc = 1;
        }
    }
    return rc;
}

}  // namespace

const char* CompressCommandsUsage() {
    return "  compress [options] ARCHIVE NAME...   pack files into a ZIP archive (a new one, or an update of an\n"
           "                                       existing one), as zip -r names them: a folder packs its\n"
           "                                       tree (DIR/a.txt), a file is stored under the path given\n"
           "                                       (x/TODO); a NAME with * or ? is a mask, matched in its folder\n"
           "                                       and every sub-folder, names keeping that folder; . packs\n"
           "                                       what the folder holds. A leading / and .. parts are dropped;\n"
           "                                       two files under one name are refused. A backslash is a\n"
           "                                       character of a name, as on Linux. Options may also follow\n"
           "                                       ARCHIVE and the names, as zip takes them; -- ends them.\n"
           "                                       An archive on a removable drive (a USB stick, a card) is\n"
           "                                       one file, as on any other drive: it is never split\n"
           "                                       across disks\n"
           "  list ARCHIVE                         the entries of a ZIP archive (also: read ARCHIVE); control\n"
           "                                       characters of names are shown as unzip shows them (^[, ^J,\n"
           "                                       M-^[ for U+009B), in the listing and in every message\n"
           "  delete [options] ARCHIVE MASK...     delete the entries whose names match the masks\n"
           "  comment ARCHIVE                      show the archive comment and entry comments (JSON; a\n"
           "                                       name that is no UTF-8 in its Latin-1 characters)\n"
           "  comment ARCHIVE [--archive TEXT] [--entry NAME TEXT]...\n"
           "                                       set the archive comment and entry comments (each\n"
           "                                       at most 65,535 bytes)\n"
           "  recycle [--final] FILE...            move files to the trash (--final: delete at once)\n"
           "compress options:\n"
           "  --switch add|refresh|move|delete   add (default); refresh: only entries whose file changed;\n"
           "                                   move: add, then remove the source files\n"
           "  --replace                        a changed file replaces its entry, newer or not (default:\n"
           "                                   a file newer than its entry replaces it, as zip -u does,\n"
           "                                   and so does one as old as the time the entry holds (its\n"
           "                                   two-second step, or the second of its UTC time) whose\n"
           "                                   size or CRC differ; entries whose file is not newer are\n"
           "                                   kept silently, and a file older than its entry and of\n"
           "                                   another size is named, not stored)\n"
           "  --keep                           keep entries, whether their file changed or not\n"
           "  --rename-old                     a file already in the archive is added beside it; the old\n"
           "                                   entry gets the next free name NAME~N.EXT\n"
           "  --verify-before-delete           with --switch move, remove no source file\n"
           "  --final-delete                   with --switch move, delete sources at once, not to the trash\n"
           "  --make-writeable                 make a read-only archive writeable and update it\n"
           "  --level store|fast|normal|max   deflate level (default normal)\n"
           "  --threads N                      threads that deflate a file of 1 MiB or more, in blocks\n"
           "                                   (default: one per processor; 1: one stream, one thread)\n"
           "  --store                          store every file (no deflate)\n"
           "  --store-types EXT[,EXT...]       extensions that are stored, e.g. ZIP,JPG\n"
           "  --password TEXT                  traditional ZIP encryption\n"
           "  --encrypt-headers                scramble headers and names with a key built into this\n"
           "                                   writer, not the password: other ZIP tools cannot read the\n"
           "                                   archive, but archive-tool lists every name without any\n"
           "                                   password. It hides nothing from anyone who has this tool;\n"
           "                                   only --password protects the data\n"
           "  --names none|absolute|no-drive|no-root|relative|relative-start\n"
           "                                   how folder names are stored (default relative)\n"
           "  --no-recurse                     do not scan sub-folders\n"
           "  --no-hidden-dirs                 leave out folders whose names start with a dot\n"
           "  --hidden-dirs                    pack them, as zip -r does (the default)\n"
           "  --empty-dirs                     store folders that hold no files\n"
           "  --exclude MASK                   leave out matching names (repeatable)\n"
           "  --date file|system|newest        entry dates (default file)\n"
           "  --oem                            store names in code page 850 where it holds them, for\n"
           "                                   readers on old Windows systems (default: every name that\n"
           "                                   is not plain ASCII in UTF-8, flagged as such, which unzip,\n"
           "                                   7z and python's zipfile read back exactly)\n"
           "  --no-oem                         keep names as their bytes, also in the archive read\n"
           "  --temp-dir DIR                   folder for the temporary archive, which must exist (also\n"
           "                                   for delete)\n"
           "  --in-memory                      build the archive in memory (also for delete)\n"
           "  --events                         print the component's events\n"
           "delete options:\n"
           "  --temp-dir DIR, --in-memory, --make-writeable, --events   as for compress\n";
}

bool RefusedAsNotRegular(const std::string& Path, std::ostream& Err) {
    int error = 0;
    try {
        if (TFileStream::TryOpen(Path, fmOpenRead, &error, true)) return false;
    } catch (const Exception&) {
        return false;  // the file standard output goes into: the command's own open says so
    }
    if (error != EINVAL) return false;  // a folder, or a file that cannot be opened: said elsewhere
    tell(Err, "archive-tool: " + Path + ": not a regular file");
    return true;
}

std::vector<std::size_t> CompressFileArguments(const std::vector<std::string>& Args) {
    if (Args.empty() || Args[0] != "compress") return {};
    const std::vector<std::string> rest(Args.begin() + 1, Args.end());
    std::vector<std::size_t> names;
    try {
        names = walk_compress_options(rest, [](auto&&...) {});
    } catch (const std::exception&) {
        return {};  // a wrong command line packs nothing
    }
    // Past the command, and past the archive's name.
    std::vector<std::size_t> files;
    for (std::size_t k = 1; k < names.size(); ++k) files.push_back(names[k] + 1);
    return files;
}

int RunCompressCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
    if (Args.empty()) return -1;
    try {
        const std::vector<std::string> rest(Args.begin() + 1, Args.end());
        if (Args[0] == "compress") return compress(rest, Out, Err, false);
        if (Args[0] == "delete") return compress(rest, Out, Err, true);
        if (Args[0] == "comment") return comment(rest, Out, Err);
        if (Args[0] == "recycle") return recycle(rest, Err);
        if (Args[0] == "list" || Args[0] == "read") {
            if (Args.size() != 2) {
                Err << "usage: archive-tool list ARCHIVE\n";
                return 2;
            }
            return list(Args[1], Out, Err);
        }
    } catch (const std::exception& e) {
        Err << os::error_line("archive-tool", e.what()) << "\n";
        return 2;
    }
    return -1;
}

}  // namespace archive
