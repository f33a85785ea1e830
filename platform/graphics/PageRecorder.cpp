#include "platform/graphics/PageRecorder.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace graphics {

namespace {

constexpr const char* kNoDrawing = "Canvas does not allow drawing";

// What the drawing side queues: an operation code, then its fields as
// native-order words (and a text's bytes after its length).
enum class Op : std::uint8_t {
    Page,      // width, height: a new page
    End,       // the page is finished
    Font,      // height, colour, style, charset, name length, name
    Pen,       // colour, width, style
    Brush,     // colour, style
    Align,     // TextAlign
    Clip,      // 0, or 1 and a rectangle
    Pixel,     // x, y, colour
    Fill,      // rectangle, colour
    Line,      // from x, y, to x, y
    Shape,     // rectangle, cw, ch
    TextOut,   // x, y, length, text
    TextRect,  // rectangle, x, y, length, text
    Text,      // x, y, length, text (a text at its cell's corner)
};

}  // namespace

// Queued calls: the first `used` bytes are written, the rest is room made
// ahead (sized at once, so that a call is written without growing it).
struct PageRecorder::Buffer {
    std::vector<std::uint8_t> bytes;
    std::size_t used = 0;
    std::uint8_t* room(std::size_t n) {
        if (bytes.size() - used < n) [[unlikely]]
            grow(n);
        std::uint8_t* p = bytes.data() + used;
        used += n;
        return p;
    }
    [[gnu::noinline]] void grow(std::size_t n) { bytes.resize(std::max({bytes.size() * 2, used + n, std::size_t(4096)})); }
};

namespace {

// Reads what the canvas queued.
class Reader {
public:
    explicit Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    bool more() const { return p_ < end_; }
    Op op() { return Op(*p_++); }
    std::int32_t i32() {
        std::int32_t v;
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    TRect rect() {
        TRect r;
        r.Left = i32();
        r.Top = i32();
        r.Right = i32();
        r.Bottom = i32();
        return r;
    }
    std::string_view text() {
        const auto n = std::size_t(std::uint32_t(i32()));
        std::string_view s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

}  // namespace

// The queue between the two sides, and the recording thread that plays it.
// The calls are written into a buffer of the drawing side's own and copied
// whole into a queued one: the queued buffers pass from thread to thread,
// and calls written straight into them, a few bytes at a time, made every
// write wait for memory the other processor had just read.
class PageRecorder::Queue {
public:
    explicit Queue(PageSink sink) : sink_(std::move(sink)) { thread_ = std::thread([this] { run(); }); }
    ~Queue() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
            chunks_.clear();
        }
        work_.notify_one();
        thread_.join();
    }

    // Queues a copy of the calls written so far; waits while many are queued.
    // Raises what the recording raised.
    void push(const Buffer& calls) {
        Buffer chunk = spare();
        chunk.used = 0;
        std::memcpy(chunk.room(calls.used), calls.bytes.data(), calls.used);
        std::unique_lock lock(mutex_);
        while (chunks_.size() >= kMaxQueued && !failure_) {
            drawer_waits_ = true;
            room_.wait(lock);
            drawer_waits_ = false;
        }
        if (failure_) {
            keep_spare(std::move(chunk));
            std::rethrow_exception(failure_);
        }
        chunks_.push_back(std::move(chunk));
        ++pushed_;
        // The recording thread is woken for a few pages at a time: each
        // wake-up costs.
        if (player_waits_ && (chunks_.size() >= kWakeAt || hurry_)) work_.notify_one();
    }

    // Waits until every queued call has been played; raises what the
    // recording raised.
    void catch_up() {
        std::unique_lock lock(mutex_);
        hurry_ = true;
        if (player_waits_ && !chunks_.empty()) work_.notify_one();
        while (played_ < pushed_ && !failure_) {
            drawer_waits_ = true;
            room_.wait(lock);
            drawer_waits_ = false;
        }
        hurry_ = false;
        if (failure_) std::rethrow_exception(failure_);
    }

    void raise_failure() {
        std::lock_guard lock(mutex_);
        if (failure_) std::rethrow_exception(failure_);
    }

    // The page being recorded; only while the recording thread has caught up.
    TMetafileCanvas* page_canvas() { return canvas_.get(); }

    // Calls a page hands on in parts when it has this many bytes of them.
    static constexpr std::size_t kChunk = 256 << 10;

private:
    // At most this many buffers are queued; the recording thread, once out
    // of work, sleeps until kWakeAt are.
    static constexpr std::size_t kMaxQueued = 32, kWakeAt = 8;

    Buffer spare() {
        std::lock_guard lock(mutex_);
        if (spare_.empty()) return {};
        Buffer b = std::move(spare_.back());
        spare_.pop_back();
        return b;
    }
    void keep_spare(Buffer b) {
        if (b.bytes.size() > 4 * kChunk) return;  // a huge page gives its room back
        if (spare_.size() < kMaxQueued + 2) spare_.push_back(std::move(b));
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (chunks_.empty()) {
                while (!ending_ && (chunks_.empty() || (chunks_.size() < kWakeAt && !hurry_))) {
                    player_waits_ = true;
                    work_.wait(lock);
                    player_waits_ = false;
                }
            }
            if (ending_) return;
            Buffer chunk = std::move(chunks_.front());
            chunks_.pop_front();
            lock.unlock();
            std::exception_ptr failed;
            try {
                play(chunk);
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            ++played_;
            keep_spare(std::move(chunk));
            if (failed) {
                // Nothing more is recorded: what is queued is dropped.
                failure_ = failed;
                played_ = pushed_;
                chunks_.clear();
                canvas_.reset();
                page_.reset();
            }
            if (drawer_waits_) room_.notify_one();
        }
    }

    void play(const Buffer& chunk) {
        Reader in(chunk.bytes.data(), chunk.used);
        while (in.more()) {
            const Op op = in.op();
            if (op == Op::Page) {
                const int width = in.i32(), height = in.i32();
                page_ = std::make_unique<TMetafile>();
                page_->SetWidth(width);
                page_->SetHeight(height);
                // Pages of a run are much alike: room for a little more than
                // the last, in the storage of the last one written.
                canvas_ = std::make_unique<TMetafileCanvas>(*page_, last_bytes_ + last_bytes_ / 8, std::move(storage_));
                storage_ = {};
                continue;
            }
            TMetafileCanvas& c = *canvas_;
            switch (op) {
            case Op::Page: break;
            case Op::End: {
                canvas_.reset();  // closes the page
                last_bytes_ = std::min<std::size_t>(page_->RecordedBytes().size(), 64u << 20);
                TMetafile& page = *page_;
                sink_(page);
                storage_ = page.ReleaseBytes();
                page_.reset();
                break;
            }
            case Op::Font: {
                c.Font.Height = in.i32();
                c.Font.Color = TColor(in.i32());
                c.Font.Style = in.i32();
                c.Font.Charset = in.i32();
                c.Font.Name.assign(in.text());
                break;
            }
            case Op::Pen:
                c.Pen.Color = TColor(in.i32());
                c.Pen.Width = in.i32();
                c.Pen.Style = TPenStyle(in.i32());
                break;
            case Op::Brush:
                c.Brush.Color = TColor(in.i32());
                c.Brush.Style = TBrushStyle(in.i32());
                break;
            case Op::Align: c.TextAlign = in.i32(); break;
            case Op::Clip:
                if (in.i32()) c.SetClipRect(in.rect());
                else c.ResetClip();
                break;
            case Op::Pixel: {
                const int x = in.i32(), y = in.i32();
                PageRecorder::set_pixel(c, x, y, TColor(in.i32()));
                break;
            }
            case Op::Fill: {
                const TRect r = in.rect();
                PageRecorder::fill_rect(c, r, TColor(in.i32()));
                break;
            }
            case Op::Line: {
                const int x0 = in.i32(), y0 = in.i32(), x1 = in.i32(), y1 = in.i32();
                PageRecorder::line(c, TPoint{x0, y0}, TPoint{x1, y1});
                break;
            }
            case Op::Shape: {
                const TRect r = in.rect();
                const int cw = in.i32(), ch = in.i32();
                PageRecorder::shape(c, r, cw, ch);
                break;
            }
            case Op::TextOut: {
                const int x = in.i32(), y = in.i32();
                c.TextOut(x, y, in.text());
                break;
            }
            case Op::TextRect: {
                const TRect r = in.rect();
                const int x = in.i32(), y = in.i32();
                c.TextRect(r, x, y, in.text());
                break;
            }
            case Op::Text: {
                const int x = in.i32(), y = in.i32();
                PageRecorder::text(c, x, y, in.text());
                break;
            }
            }
        }
    }

    PageSink sink_;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Buffer> chunks_;
    std::vector<Buffer> spare_;
    std::uint64_t pushed_ = 0, played_ = 0;
    std::exception_ptr failure_;
    bool ending_ = false, hurry_ = false;
    bool player_waits_ = false, drawer_waits_ = false;
    // The recording thread's own.
    std::unique_ptr<TMetafile> page_;
    std::unique_ptr<TMetafileCanvas> canvas_;
    std::vector<std::uint8_t> storage_;
    std::size_t last_bytes_ = 0;
    std::thread thread_;
};

// The canvas a page is drawn on: it queues each drawing call with the
// state the call uses, as far as it changed since it was last queued.
class PageRecorder::Canvas : public TCanvas {
public:
    Canvas(Queue& queue, Buffer& out, int width, int height) : queue_(queue), out_(out) {
        out_.used = 0;
        // What a new metafile canvas starts with, as this one does.
        font_ = {Font.Name, Font.Height, Font.Color, Font.Style, Font.Charset};
        pen_ = {Pen.Color, Pen.Width, Pen.Style};
        brush_ = {Brush.Color, Brush.Style};
        align_ = TextAlign;
        call(Op::Page, width, height);
    }

    // Ends the page: it is queued whole, and the canvas draws no more.
    void Close() {
        if (closed_) return;
        closed_ = true;
        call(Op::End);
        send();
    }
    bool Closed() const { return closed_; }

    void TextOut(int x, int y, std::string_view text) override {
        open();
        changing();
        // Measured here: the pen moves to the text's end, and the recording
        // thread finds each character measured in this font already.
        const int width = font_engine().TextWidth(Font, text);
        state_for_text(true);
        call_with_text(Op::TextOut, text, x, y);
        PenPos = TPoint{x + width, y};
        sent();
    }
    void TextRect(const TRect& rect, int x, int y, std::string_view text) override {
        open();
        changing();
        font_engine().TextWidth(Font, text);
        state_for_text(true);
        call_with_text(Op::TextRect, text, rect.Left, rect.Top, rect.Right, rect.Bottom, x, y);
        sent();
    }
    // A bitmap is recorded here, on the page the recording thread has
    // recorded up to this call.
    void StretchBitmap(const TRect& dest, const TBitmap& source, const TRect& sourceRect, TCopyMode mode,
                       const std::function<bool(int x, int y)>& skip = {}) override {
        open();
        sync_clip();
        send();
        queue_.catch_up();
        TMetafileCanvas& page = *queue_.page_canvas();
        page.OnChanging = OnChanging;
        try {
            page.StretchBitmap(dest, source, sourceRect, mode, skip);
        } catch (...) {
            page.OnChanging = nullptr;
            throw;
        }
        page.OnChanging = nullptr;
    }

protected:
    void DoSetPixel(int x, int y, TColor color) override {
        open();
        sync_clip();
        call(Op::Pixel, x, y, color);
        sent();
    }
    void DoFillRect(const TRect& rect, TColor color) override {
        open();
        sync_clip();
        call(Op::Fill, rect.Left, rect.Top, rect.Right, rect.Bottom, color);
        sent();
    }
    void DoLine(TPoint from, TPoint to) override {
        open();
        sync_clip();
        sync_pen();
        call(Op::Line, from.X, from.Y, to.X, to.Y);
        sent();
    }
    void DoShape(const TRect& rect, int cw, int ch) override {
        open();
        sync_clip();
        sync_pen();
        sync_brush();
        call(Op::Shape, rect.Left, rect.Top, rect.Right, rect.Bottom, cw, ch);
        sent();
    }
    void DoText(int x, int y, std::string_view text) override {
        open();
        font_engine().TextWidth(Font, text);
        state_for_text(false);
        call_with_text(Op::Text, text, x, y);
        sent();
    }
    void ClipChanged() override { clip_changed_ = true; }

private:
    struct FontState {
        std::string name;
        int height, color, style, charset;
    };
    struct PenState {
        int color, width, style;
    };
    struct BrushState {
        int color, style;
    };

    void open() const {
        if (closed_) throw EInvalidGraphicOperation(kNoDrawing);
    }
    // Writes a call: its code, then its words (and a text's length and
    // bytes), with one look at the room left.
    template <class... T>
    void call(Op o, T... values) {
        constexpr std::size_t n = sizeof...(T) * sizeof(std::int32_t);
        std::uint8_t* p = out_.room(1 + n);
        *p = std::uint8_t(o);
        if constexpr (n > 0) {
            const std::int32_t words[] = {std::int32_t(values)...};
            std::memcpy(p + 1, words, n);
        }
    }
    template <class... T>
    void call_with_text(Op o, std::string_view text, T... values) {
        const std::int32_t words[] = {std::int32_t(values)..., std::int32_t(text.size())};
        std::uint8_t* p = out_.room(1 + sizeof words + text.size());
        *p = std::uint8_t(o);
        std::memcpy(p + 1, words, sizeof words);
        if (!text.empty()) std::memcpy(p + 1 + sizeof words, text.data(), text.size());
    }
    // Hands on what is written: a page of very many calls goes in parts.
    void send() {
        queue_.push(out_);
        out_.used = 0;
    }
    void sent() {
        if (out_.used >= Queue::kChunk) send();
    }

    void state_for_text(bool aligned) {
        sync_clip();
        sync_font();
        if (aligned) {
            if (TextAlign != align_) {
                align_ = TextAlign;
                call(Op::Align, align_);
            }
            sync_brush();
        }
    }
    void sync_clip() {
        if (!clip_changed_) return;
        clip_changed_ = false;
        if (const std::optional<TRect>& clip = ClipRect())
            call(Op::Clip, 1, clip->Left, clip->Top, clip->Right, clip->Bottom);
        else
            call(Op::Clip, 0);
    }
    void sync_font() {
        if (Font.Height == font_.height && Font.Color == font_.color && Font.Style == font_.style &&
            Font.Charset == font_.charset && Font.Name == font_.name)
            return;
        font_ = {Font.Name, Font.Height, Font.Color, Font.Style, Font.Charset};
        call_with_text(Op::Font, Font.Name, Font.Height, Font.Color, Font.Style, Font.Charset);
    }
    void sync_pen() {
        if (Pen.Color == pen_.color && Pen.Width == pen_.width && Pen.Style == pen_.style) return;
        pen_ = {Pen.Color, Pen.Width, Pen.Style};
        call(Op::Pen, Pen.Color, Pen.Width, Pen.Style);
    }
    void sync_brush() {
        if (Brush.Color == brush_.color && Brush.Style == brush_.style) return;
        brush_ = {Brush.Color, Brush.Style};
        call(Op::Brush, Brush.Color, Brush.Style);
    }

    Queue& queue_;
    Buffer& out_;
    bool closed_ = false;
    bool clip_changed_ = false;
    // The state as last queued (a new metafile canvas's at first).
    FontState font_;
    PenState pen_;
    BrushState brush_;
    int align_;
};

PageRecorder::PageRecorder(PageSink sink)
    : queue_(std::make_unique<Queue>(std::move(sink))), calls_(std::make_unique<Buffer>()) {}

PageRecorder::~PageRecorder() {
    canvas_.reset();
    queue_.reset();
}

TCanvas& PageRecorder::StartPage(int width, int height) {
    queue_->raise_failure();
    if (canvas_) canvas_->Close();
    canvas_ = std::make_unique<Canvas>(*queue_, *calls_, width, height);
    return *canvas_;
}

void PageRecorder::FinishPage() {
    if (canvas_) canvas_->Close();
}

bool PageRecorder::PageOpen() const { return canvas_ && !canvas_->Closed(); }

void PageRecorder::Finish() { queue_->catch_up(); }

void PageRecorder::set_pixel(TMetafileCanvas& c, int x, int y, TColor color) { c.DoSetPixel(x, y, color); }
void PageRecorder::fill_rect(TMetafileCanvas& c, const TRect& r, TColor color) { c.DoFillRect(r, color); }
void PageRecorder::line(TMetafileCanvas& c, TPoint from, TPoint to) { c.DoLine(from, to); }
void PageRecorder::shape(TMetafileCanvas& c, const TRect& r, int cw, int ch) { c.DoShape(r, cw, ch); }
void PageRecorder::text(TMetafileCanvas& c, int x, int y, std::string_view s) { c.DoText(x, y, s); }

}  // namespace graphics
