/*
 * Carries out the pages subcommands on stored page streams: info lists the header and the size of
 * each page record, extract writes one page's metafile bytes, render draws one page to a PNG, find
 * lists the pages that contain a text, synth builds a stream from generated sample pages, and
 * code/decode pass standard input through the stream's TBRCompress coder. Pages are reached
 * through a TBRPageList, which is first given a stream, by OpenStoredPages for reading or by
 * SetPageStream for building. Outputs that would replace an input are refused before anything is
 * read, and files are written through writing().
 */
#include "report/tool/PagesCommands.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "platform/core/ByteOrder.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/qt/MetafilePlayer.h"
#include "platform/graphics/qt/QtCanvas.h"
#include "platform/os/InputFile.h"
#include "platform/os/ReplacingFile.h"
#include "platform/os/ToolOptions.h"
#include "report/tool/ToolText.h"
#include "report/pages/BRPageStream.h"
#include "report/pages/BRTextSearch.h"
#include "report/pages/SamplePage.h"

namespace report::tool {
namespace {

constexpr const char* kPagesUsage =
    "usage: report-tool pages info FILE\n"
    "       report-tool pages extract FILE N OUT.emf\n"
    "       report-tool pages render FILE N OUT.png [--dpi D]\n"
    "       report-tool pages code < PLAIN > PAYLOAD\n"
    "       report-tool pages decode < PAYLOAD > PLAIN\n"
    "       report-tool pages synth --pages N [--compress] [--memory-limit BYTES] OUT\n"
    "       report-tool pages find FILE TEXT [--match-case]\n";

int pages_usage(std::ostream& err) {
    err << kPagesUsage;
    return 2;
}

// A whole number from an argument; false when it is none or out of [lo, hi].
bool whole(const std::string& text, long long lo, long long hi, long long& value) {
    // On failure value is left as it was, so callers can keep a preset default, such as a dpi of
    // 96 or the 16 MiB memory limit.
    const auto n = os::bounded_integer(text, lo, hi);
    if (n) value = *n;
    return n.has_value();
}

// The range is checked only after the stream is open, against its page count; for a stream with no
// pages the range is 1..0 and every number is refused.
std::unique_ptr<TMetafile> stored_page(TBRPageList& list, const std::string& file, const std::string& number) {
    list.OpenStoredPages(file);
    long long n = 0;
    if (!whole(number, 1, list.PageCount(), n))
        throw EConvertError(Format("Page %s is not in 1..%d", {number, list.PageCount()}));
    return list.ReadPage(int(n));
}

// A page is a sheet of paper: at most the largest a report prints on (A0,
// 841 x 1189 mm, either way round, to the millimetre its pixels round to).
// Its picture is that sheet at the resolution asked, and a page that asks
// for more is refused before any picture is made.
void check_page_size(const TMetafile& page, const std::string& file, const std::string& number) {
    // Page sizes are in pixels at 96 per inch: an A4 page of 794 x 1123 pixels gives 210.08 x
    // 297.13 mm.
    const double w = page.PageWidth() * 25.4 / 96, h = page.PageHeight() * 25.4 / 96;
    // Comparing the shorter side and the longer side lets A0 pass either way round; the bounds are
    // one millimetre above A0 to allow for rounding to whole pixels.
    if (std::min(w, h) <= 842 && std::max(w, h) <= 1190) return;
    throw EInvalidGraphic(Format("%s: page %s is %d x %d mm, larger than any paper (at most 841 x 1189 mm)",
                                 {file, number, int(std::lround(w)), int(std::lround(h))}));
}

// Writes to standard output through `out` in `write`: a write that fails
// says the system's reason, as every tool says it of standard output.
template <class Write>
void to_standard_output(THandleStream& out, Write&& write) {
    try {
        write();
    } catch (const EWriteError&) {
        // A write error without a recorded system error is passed on unchanged; only one that has
        // an error number is reworded with the system's message.
        if (out.LastError() == 0) throw;
        throw EWriteError("cannot write standard output: " + SysErrorMessage(out.LastError()));
    }
}

// Standard input coded to standard output as a coded payload. The plain
// size comes first: a file's size, or, from a pipe, what was read whole.
void code_stdin(THandleStream& out) {
    THandleStream in(os::standard_input());
    // A seek to the end that fails, or a rewind that does not come back to 0, marks input whose
    // size cannot be known beforehand, so it is read whole into memory.
    int64_t size = in.Seek(0, soEnd), start = size >= 0 ? in.Seek(0, soBeginning) : -1;
    if (size < 0 || start != 0) {
        // Not a file: read it all first.
        TMemoryStream all;
        all.CopyFrom(in, 0);
        size = all.Size();
        // The size prefix has four bytes and decode_stdin reads it as signed, so a plain size
        // above INT32_MAX cannot be stored.
        if (size > INT32_MAX) throw EWriteError("Page stream is full");
        uint8_t prefix[4];
        core::put_le32(prefix, uint32_t(size));
        out.WriteBuffer(prefix, 4);
        TBRCompress coder(out, true);
        coder.EncodeSymbols(all.Bytes());
        coder.Flush();
        return;
    }
    if (size > INT32_MAX) throw EWriteError("Page stream is full");
    uint8_t prefix[4];
    core::put_le32(prefix, uint32_t(size));
    out.WriteBuffer(prefix, 4);
    TBRCompress coder(out, true);
    std::vector<uint8_t> chunk(1 << 20);
    // Exactly size bytes are coded; a read that returns nothing before then means the input got
    // shorter after it was measured, and it throws.
    for (int64_t left = size; left > 0;) {
        int64_t got = in.Read(chunk.data(), std::min<int64_t>(left, int64_t(chunk.size())));
        if (got <= 0) throw EReadError("Stream read error");
        coder.EncodeSymbols(std::span(chunk.data(), size_t(got)));
        left -= got;
    }
    coder.Flush();
}

// A coded payload on standard input decoded to standard output.
void decode_stdin(THandleStream& out) {
    THandleStream in(os::standard_input());
    uint8_t prefix[4];
    in.ReadBuffer(prefix, 4);
    // A prefix with its top bit set reads as negative and is refused.
    int32_t size = int32_t(core::get_le32(prefix));
    if (size < 0) throw EReadError("Stream read error");
    TBRCompress decoder(in, false);
    std::vector<uint8_t> chunk(1 << 20);
    for (int64_t left = size; left > 0;) {
        // The output is decoded in pieces of at most 1 MiB: a size of 2,621,440 bytes is decoded
        // as 1,048,576, 1,048,576 and 524,288.
        size_t n = size_t(std::min<int64_t>(left, int64_t(chunk.size())));
        decoder.DecodeSymbols(std::span(chunk.data(), n));
        out.WriteBuffer(chunk.data(), int64_t(n));
        left -= int64_t(n);
    }
}

int info(const std::string& file, std::ostream& out) {
    TBRPageList list;
    list.OpenStoredPages(file);
    TBRStream& s = *list.PageStream();
    out << "header: " << list.HeaderSize() << " bytes\n"
        << "created: " << FormatDateTime("yyyy-mm-dd hh:nn:ss", list.CreatedAt()) << '\n'
        << "compressed: " << (list.Compression() ? "yes" : "no") << '\n'
        << "pages: " << list.PageCount() << '\n';
    for (int n = 1; n <= list.PageCount(); ++n) {
        list.SeekToPage(n);
        // The page's record begins with an 8-byte link whose second four bytes give the position
        // of the next record. Seeking back to the start lets ReadPage read the record from its
        // beginning, and next minus at is the record's size.
        int64_t at = s.Position();
        uint8_t link[8];
        s.ReadBuffer(link, 8);
        int64_t next = int32_t(core::get_le32(&link[4]));
        s.SetPosition(at);
        auto page = list.ReadPage(n);
        out << "page " << n << ": record at " << at << ", " << next - at << " bytes; metafile "
            << page->Bytes().size() << " bytes; " << page->PageWidth() << " x " << page->PageHeight()
            << " pixels\n";
    }
    return 0;
}

int synth(const std::vector<std::string>& args, std::ostream& err) {
    // 16 << 20 is 16,777,216 bytes, the page stream's memory limit when --memory-limit is not
    // given.
    long long pages = -1, limit = 16 << 20;
    bool compress = false;
    std::string target;
    // Counting starts at 1 to skip "synth". A flag with no value after it, or a second plain
    // argument, falls through to the usage.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--pages" && i + 1 < args.size()) {
            if (!whole(args[++i], 0, 100000, pages)) return pages_usage(err);
        } else if (args[i] == "--memory-limit" && i + 1 < args.size()) {
            if (!whole(args[++i], 0, INT32_MAX, limit)) return pages_usage(err);
        } else if (args[i] == "--compress") {
            compress = true;
        } else if (target.empty() && !args[i].starts_with("--")) {
            target = args[i];
        } else {
            return pages_usage(err);
        }
    }
    // --pages is required but may be 0, which gives a stream with a header and no pages.
    if (pages < 0 || target.empty()) return pages_usage(err);
    graphics::qt::GraphicsScope qt;
    TBRPageList list;
    list.SetPageStream(std::make_unique<TBRStream>(int32_t(limit)));
    list.SetCompression(compress);
    for (int n = 1; n <= pages; ++n) {
        TMetafile page;
        report::sample_page(page, n);
        list.AppendPage(page);
    }
    // The header is finished only after the last page is appended and before the stream is saved.
    list.FinishPageStreamHeader();
    writing(target, [&] { list.SaveStoredPages(target); });
    return 0;
}

}  // namespace

// Each subcommand is matched by its word and its exact argument count; any other shape prints the
// usage and returns 2.
int pages_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return pages_usage(err);
    const std::string& cmd = args[0];
    if (cmd == "info" && args.size() == 2) return info(args[1], out);
    if (cmd == "extract" && args.size() == 4) {
        const std::string output = args[3];
        os::refuse_output_over_inputs(output, {args[1]});
        if (wrong_output_format(output, {"emf"}, err)) return 2;
        TBRPageList list;
        auto page = stored_page(list, args[1], args[2]);
        std::vector<uint8_t> bytes = page->Bytes();
        writing(output, [&] {
            os::write_file(output, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        });
        return 0;
    }
    if (cmd == "render" && (args.size() == 4 || (args.size() == 6 && args[4] == "--dpi"))) {
        long long dpi = 96;
        // --dpi is taken only as the fifth and sixth arguments, with a value from 1 to 2400.
        if (args.size() == 6 && !whole(args[5], 1, 2400, dpi)) return pages_usage(err);
        const std::string output = args[3];
        os::refuse_output_over_inputs(output, {args[1]});
        if (wrong_output_format(output, {"png"}, err)) return 2;
        graphics::qt::GraphicsScope qt;
        TBRPageList list;
        auto page = stored_page(list, args[1], args[2]);
        // The size is checked before rendering, so an oversized page produces no image at all.
        check_page_size(*page, args[1], args[2]);
        QImage image = graphics::qt::render_metafile(*page, double(dpi));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The PNG is encoded into memory first, so the output file is written only after encoding
        // has succeeded.
        if (!image.save(&buffer, "PNG")) throw EWriteError("Stream write error");
        writing(output, [&] { os::write_file(output, std::string_view(png.constData(), size_t(png.size()))); });
        return 0;
    }
    // For code and decode, standard output is refused when it is the same file as standard input,
    // before either is read.
    if ((cmd == "code" || cmd == "decode") && args.size() == 1)
        os::refuse_output_over_inputs("/dev/stdout", {"/dev/stdin"});
    if ((cmd == "code" || cmd == "decode") && args.size() == 1) {
        THandleStream stdout_stream(1);
        to_standard_output(stdout_stream, [&] { cmd == "code" ? code_stdin(stdout_stream) : decode_stdin(stdout_stream); });
        return 0;
    }
    if (cmd == "synth") return synth(args, err);
    if (cmd == "find" && (args.size() == 3 || (args.size() == 4 && args[3] == "--match-case"))) {
        // The numbers of the pages whose text records hold the text, one a line.
        TBRPageList list;
        list.OpenStoredPages(args[1]);
        // A fourth argument can only be --match-case, so the argument count decides whether case
        // must match.
        for (int n = 1; n <= list.PageCount(); ++n)
            if (FindTextInPage(args[2], *list.ReadPage(n), args.size() == 4)) out << n << '\n';
        // Status 1 means the list of page numbers could not be fully written to out.
        return out.good() ? 0 : 1;
    }
    return pages_usage(err);
}

}  // namespace report::tool
