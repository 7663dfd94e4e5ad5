/*
 * Draws the card pieces the pages share onto an SDL surface, using the Knobs' text painter and
 * named colours. The free functions card, gauge_row and rows paint directly. Canvas does the same
 * through its text method, which can also add each drawn text and its box to a trace, and
 * Canvas::graph turns a History into columns that rise from the bottom. KeptPixels copies a
 * clipped rectangle of a 4-byte-per-pixel surface into a surface of its own and back, which
 * CardMemo uses to replay a card drawn from an equal key.
 */
#include "cards.hpp"

#include "../paint/paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ts::pages {

using config::Knobs;

int card(Knobs& k, SDL_Surface* s, SDL_Rect rect, const std::string& title) {
    paint::rounded_box(s, rect, 18, k.color("card"), 200);
    k.text.draw(s, title, rect.x + kPad, rect.y + kPad, 18, k.color("text"), true);
    return below_title(rect);
}

// The figure is right-aligned by measuring it first. The bar sits 22 px below the label and is 10
// px high, so the next row starts 48 px down.
int gauge_row(Knobs& k, SDL_Surface* s, SDL_Rect rect, int y, const std::string& label, const std::string& figure,
              double fraction) {
    k.text.draw(s, label, rect.x + kPad, y, 14, k.color("text_gray"));
    const int fw = k.text.width(figure, 14);
    k.text.draw(s, figure, rect.x + rect.w - kPad - fw, y, 14, k.color("text"));
    paint::bar(s, {rect.x + kPad, y + 22, rect.w - 2 * kPad, 10}, fraction, k.color("track"), k.color("accent"));
    return y + 48;
}

void rows(Knobs& k, SDL_Surface* s, SDL_Rect rect, int y, const char* const* labels, int count) {
    // Stops before a row whose 48 px would pass the card's bottom: with rect.y 0, h 120 and y 50,
    // one row is drawn at 50, and the next at 98 would end at 146.
    for (int i = 0; i < count && y + 48 <= rect.y + rect.h; ++i) y = gauge_row(k, s, rect, y, labels[i], "--", 0.0);
}

int Canvas::text(const std::string& t, int x, int y, int size, core::Color c, bool bold) {
    const int w = k.text.draw(s, t, x, y, size, c, bold);
    // Only a text that drew something is traced. Its box height is size plus a third, so size 18
    // gives 24.
    if (trace_ != nullptr && w > 0) trace_->push_back({t, {x, y, k.text.width(t, size, bold), size + size / 3}});
    return w;
}

int Canvas::text_right(const std::string& t, int right, int y, int size, core::Color c, bool bold) {
    const int x = right - width(t, size, bold);
    text(t, x, y, size, c, bold);
    return x;
}

std::string Canvas::fit(const std::string& t, int size, int max_w, bool bold) {
    return paint::fit_width(k.text, t, size, max_w, bold);
}

int Canvas::card(SDL_Rect rect, const std::string& title, const std::string& note) {
    paint::rounded_box(s, rect, 18, color("card"), 200);
    const int tw = text(title, rect.x + kPad, rect.y + kPad, 18, color("text"), true);
    if (!note.empty()) {
        // The note gets what is left after both pads, the title's width and a 12 px gap, and is
        // cut to fit there.
        const int room = rect.w - 2 * kPad - tw - 12;
        text_right(fit(note, 14, room), rect.x + rect.w - kPad, rect.y + kPad + 3, 14, color("text_gray"));
    }
    return below_title(rect);
}

core::Color Canvas::fill_color(double f) const {
    // Strict comparisons: exactly 0.9 is still warn, 0.8 is still good.
    return f > 0.9 ? color("bad") : f > 0.8 ? color("warn") : color("good");
}

void Canvas::fill_bar(SDL_Rect r, double f) {
    // A NaN or infinite fraction is drawn as empty rather than reaching paint::bar.
    f = std::clamp(std::isfinite(f) ? f : 0.0, 0.0, 1.0);
    paint::bar(s, r, f, color("track"), fill_color(f));
}

void Canvas::graph(SDL_Rect r, const sysdata::History& h, double max, core::Color c, Uint8 alpha, bool line_only) {
    const int n = static_cast<int>(sysdata::History::kSize);
    const int count = static_cast<int>(h.size());
    // A zero or negative scale is taken as 1 so the division below stays defined.
    if (max <= 0) max = 1;
    for (int i = 0; i < count; ++i) {
        const double v = h.at(static_cast<std::size_t>(i));
        if (!std::isfinite(v)) continue;
        // Newest at the right edge; a column per sample.
        const int slot = n - count + i;
        // Both edges use integer division, so the columns tile r.w with no gap or overlap whatever
        // the width.
        const int x0 = r.x + slot * r.w / n, x1 = r.x + (slot + 1) * r.w / n;
        // A positive value always shows at least 1 px, and no column is taller than r.
        const int bar = std::clamp(static_cast<int>(std::lround(v / max * r.h)), v > 0 ? 1 : 0, r.h);
        if (line_only) {
            // The line sits at least 2 px above the bottom, so a zero sample still shows a line.
            const int top = r.y + r.h - std::max(bar, 2);
            paint::fill(s, {x0, top, x1 - x0, 2}, c, alpha);
        } else if (bar > 0) {
            // One pixel is left between columns, but a column is never narrower than 1 px.
            paint::fill(s, {x0, r.y + r.h - bar, std::max(1, x1 - x0 - 1), bar}, c, alpha);
        }
    }
}

}  // namespace ts::pages

namespace ts::pages {
namespace {

// rect within s, or empty.
SDL_Rect inside(const SDL_Surface* s, SDL_Rect rect) {
    const SDL_Rect all{0, 0, s->w, s->h};
    SDL_Rect out{};
    // An empty rectangle when rect lies wholly outside the surface.
    return SDL_IntersectRect(&all, &rect, &out) == SDL_TRUE ? out : SDL_Rect{};
}

void copy_rows(const SDL_Surface* from, int fx, int fy, SDL_Surface* to, int tx, int ty, int w, int h) {
    // Assumes 4 bytes per pixel. Each row is addressed through its own pitch, because rows can be
    // padded beyond w * 4.
    const std::size_t bytes = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        std::memcpy(static_cast<Uint8*>(to->pixels) + static_cast<std::ptrdiff_t>(ty + y) * to->pitch + tx * 4,
                    static_cast<const Uint8*>(from->pixels) + static_cast<std::ptrdiff_t>(fy + y) * from->pitch + fx * 4,
                    bytes);
    }
}

}  // namespace

bool KeptPixels::put_back(SDL_Surface* s, SDL_Rect rect) const {
    const SDL_Rect r = inside(s, rect);
    // The stored rect_ is already clipped, so the request is clipped the same way before they are
    // compared. A surface that needs locking is refused because its pixels cannot be copied
    // directly.
    if (!kept_ || !SDL_RectEquals(&r, &rect_) || s->format->format != format_ || SDL_MUSTLOCK(s)) return false;
    copy_rows(pixels_.get(), 0, 0, s, r.x, r.y, r.w, r.h);
    return true;
}

void KeptPixels::take(SDL_Surface* s, SDL_Rect rect) {
    const SDL_Rect r = inside(s, rect);
    // Cleared first, so any early return or a throw below leaves nothing kept, not the previous
    // pixels.
    kept_ = false;
    if (r.w <= 0 || r.h <= 0 || s->format->BytesPerPixel != 4 || SDL_MUSTLOCK(s)) return;
    // The buffer is reused while size and format match, and replaced otherwise.
    if (!pixels_ || pixels_->w != r.w || pixels_->h != r.h || pixels_->format->format != s->format->format) {
        pixels_.reset(SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, s->format->format));
        if (!pixels_) throw core::SdlError("SDL_CreateRGBSurfaceWithFormat");
    }
    copy_rows(s, r.x, r.y, pixels_.get(), 0, 0, r.w, r.h);
    rect_ = r;
    format_ = s->format->format;
    kept_ = true;
}

}  // namespace ts::pages
