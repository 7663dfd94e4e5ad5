#include "pulldeck.hpp"

#include "../core/colour.hpp"
#include "../render/pixels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace ts::controlcentre {

using core::AreaDescriptor;
using core::Color;
namespace {

constexpr int kMargin = 24;
constexpr int kRippleFrames = 8;
constexpr int kPressFrames = 6;
constexpr std::size_t kMaxRipples = 12;  // a fast drag must not grow the list without end
constexpr SDL_Rect kBrightnessTrack{kMargin, 84, 328, 40};
constexpr SDL_Rect kColourTrack{kMargin, 168, 328, 40};

bool inside(const SDL_Rect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

int percent_along(const SDL_Rect& r, int x) {
    return std::clamp((x - r.x) * 100 / std::max(1, r.w - 1), 0, 100);
}

Color hue_colour(int hue) { return core::hue_to_rgb(hue); }

bool xrgb32(const SDL_Surface* s) {
    const Uint32 f = s->format->format;
    return (f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888) && !SDL_MUSTLOCK(s);
}


}  // namespace

PullDeck::PullDeck(config::Knobs& knobs, data::FeedHub& feed, panel::PanelKit& panel, std::string settings_path)
    : knobs_(knobs), feed_(feed), panel_(panel), store_(std::move(settings_path)) {
    const int w = 74, gap = 10;
    const std::pair<const char*, const char*> timeouts[] = {{"30", "30s"}, {"60", "1 min"}, {"300", "5 min"}, {"0", "never"}};
    const std::pair<const char*, const char*> modes[] = {
        {"rainbow", "rainbow"}, {"breath", "breath"}, {"static", "static"}, {"off", "off"}};
    for (int i = 0; i < 4; ++i) {
        buttons_.push_back({{kMargin + i * (w + gap), 252, w, 52}, {"timeout", timeouts[i].first}, timeouts[i].second});
        buttons_.push_back({{kMargin + i * (w + gap), 328, w, 52}, {"rgb_mode", modes[i].first}, modes[i].second});
    }
    buttons_.push_back({{kMargin, 392, 328, 36}, {"close"}, "close"});
}

void PullDeck::load_config() {
    if (!stored_loaded_) load_stored();
    // The stored level lands again at every start, and is known to the panel before it opens
    // the backlight: a backlight found off is left on at it at exit.
    panel_.set_brightness(brightness_);
    panel_.start_hardware(*knobs_.settings());
}

void PullDeck::load_stored() {
    stored_loaded_ = true;
    const auto stored = store_.load();
    if (!stored) return;  // the defaults, and the environment as the launcher left it
    brightness_ = stored->brightness;
    hue_ = stored->hue;
    rgb_mode_ = stored->rgb_mode;
    if (stored->timeout) feed_.set_auto_off_seconds(*stored->timeout);
    // The dashboard reads the light's start mode from the environment; a launcher's value wins.
    setenv("config_rgb_mode", rgb_mode_.c_str(), 0);
    setenv("config_rgb_color", core::hex_colour(hue_colour(hue_)).c_str(), 0);
}

void PullDeck::save() {
    unsaved_ = false;
    store_.save({brightness_, hue_, feed_.auto_off_seconds(), rgb_mode_});
}

int PullDeck::panel_top() const { return static_cast<int>(-kPanelHeight * (1.0 - progress_)); }

std::optional<AreaDescriptor> PullDeck::get_button_at(int x, int y) {
    if (progress_ <= 0.0) return std::nullopt;
    const int py = y - panel_top();
    if (inside(kBrightnessTrack, x, py)) return AreaDescriptor{"brightness", std::to_string(percent_along(kBrightnessTrack, x))};
    if (inside(kColourTrack, x, py)) return AreaDescriptor{"color_slider"};
    for (const Button& b : buttons_) {
        if (inside(b.rect, x, py)) return b.area;
    }
    return std::nullopt;
}

void PullDeck::handle_button_press(const AreaDescriptor& area) {
    if (area.empty()) return;
    const std::string& kind = area[0];
    const std::string value = area.size() > 1 ? area[1] : "";
    if (kind == "brightness") {
        // Called for every point of a drag: stored once the finger lifts.
        brightness_ = std::clamp(std::atoi(value.c_str()), 5, 100);
        panel_.set_brightness(brightness_);
        unsaved_ = true;
        return;
    } else if (kind == "timeout") {
        feed_.set_auto_off_seconds(std::atoi(value.c_str()));
    } else if (kind == "rgb_mode") {
        rgb_mode_ = value;
        panel_.set_rgb_mode(rgb_mode_, core::hex_colour(hue_colour(hue_)));
    } else if (kind == "close") {
        close_settings();
        return;
    } else {
        return;
    }
    save();
}

void PullDeck::close_at_once() {
    open_ = false;
    progress_ = 0.0;
    ripples_.clear();
    pressed_.clear();
}

void PullDeck::add_ripple(int x, int y, int size) {
    if (ripples_.size() >= kMaxRipples) ripples_.erase(ripples_.begin());
    ripples_.push_back({x, y, size, 0, 0});
}

void PullDeck::add_slide_ripple(int x, int y, int direction) {
    if (ripples_.size() >= kMaxRipples) ripples_.erase(ripples_.begin());
    ripples_.push_back({x, y, 40, 0, direction > 0 ? 1 : -1});
}

void PullDeck::handle_color_slider(int x) {
    // Choosing a colour makes the light static; the mode buttons and the stored settings
    // must say so too, or the next start would bring the old mode and colour back.
    hue_ = percent_along(kColourTrack, x) * 359 / 100;
    rgb_mode_ = "static";
    panel_.set_rgb_mode(rgb_mode_, core::hex_colour(hue_colour(hue_)));
    unsaved_ = true;
}

std::string PullDeck::identifier_of(const std::string& id_or_text) const {
    // "[timeout, 30]" names the same button as "timeout_30".
    if (id_or_text.size() < 2 || id_or_text.front() != '[' || id_or_text.back() != ']') return id_or_text;
    std::string inner = id_or_text.substr(1, id_or_text.size() - 2);
    if (const auto comma = inner.find(", "); comma != std::string::npos) inner.replace(comma, 2, "_");
    return inner;
}

void PullDeck::start_button_animation(const std::string& btn_id) { pressed_[identifier_of(btn_id)] = 0; }

void PullDeck::release_button_animation(const std::string& btn_id) { pressed_.erase(identifier_of(btn_id)); }

bool PullDeck::button_pressed(const std::string& btn_id) const { return pressed_.count(identifier_of(btn_id)) > 0; }

void PullDeck::reset_rgb_animation() {
    slide_start_x_ = 0;
    feed_.note_activity();  // every lift of the finger counts as use of the panel
    // A lift ends any slider drag: store its result once rather than at every point.
    if (unsaved_) save();
}

void PullDeck::update_settings_animation() {
    // Whole steps: sums of 0.2 would leave the closed panel 1e-16 open for one more frame,
    // darkening the screen by nothing and showing the panel's last row.
    const double target = open_ ? 1.0 : 0.0;
    const double step = std::round(progress_ / kProgressStep);
    if (progress_ < target) progress_ = std::min(target, (step + 1) * kProgressStep);
    if (progress_ > target) progress_ = std::max(target, (step - 1) * kProgressStep);
    for (Ripple& r : ripples_) ++r.frame;
    std::erase_if(ripples_, [](const Ripple& r) { return r.frame > kRippleFrames; });
    for (auto& [id, frames] : pressed_) frames = std::min(frames + 1, kPressFrames);
}

void PullDeck::draw_controls(SDL_Surface* screen, int top, const std::string& save_error) {
    const Color text = knobs_.color("text"), gray = knobs_.color("text_gray"), accent = knobs_.color("accent");
    const Color card = knobs_.color("card"), track = knobs_.color("track");
    paint::rounded_box(screen, {8, top, screen->w - 16, kPanelHeight - 8}, 24, card, 240);
    knobs_.text.draw(screen, "Control centre", kMargin, top + 20, 22, text, true);
    if (!save_error.empty()) knobs_.text.draw(screen, save_error, kMargin, top + 42, 11, knobs_.color("warn"));
    if (!config_notice_.empty()) {
        // Below a save error when both show.
        knobs_.text.draw(screen, config_notice_, kMargin, top + (save_error.empty() ? 42 : 50), 11, knobs_.color("warn"));
    }

    knobs_.text.draw(screen, "Brightness " + std::to_string(brightness_) + "%", kMargin, top + 60, 14, gray);
    SDL_Rect b = kBrightnessTrack;
    b.y += top;
    paint::bar(screen, b, brightness_ / 100.0, track, accent);

    knobs_.text.draw(screen, "Light colour", kMargin, top + 144, 14, gray);
    SDL_Rect c = kColourTrack;
    c.y += top;
    for (int i = 0; i < c.w; ++i) paint::fill(screen, {c.x + i, c.y, 1, c.h}, hue_colour(i * 359 / c.w));
    const int knob_x = c.x + hue_ * c.w / 360;
    paint::fill(screen, {knob_x - 2, c.y - 4, 4, c.h + 8}, text);

    knobs_.text.draw(screen, "Screen off after", kMargin, top + 230, 14, gray);
    knobs_.text.draw(screen, "Light mode", kMargin, top + 308, 14, gray);
    for (const Button& btn : buttons_) {
        SDL_Rect r = btn.rect;
        r.y += top;
        const bool active = (btn.area[0] == "timeout" && btn.area[1] == std::to_string(feed_.auto_off_seconds())) ||
                            (btn.area[0] == "rgb_mode" && btn.area[1] == rgb_mode_);
        const std::string id = btn.area.size() > 1 ? btn.area[0] + "_" + btn.area[1] : btn.area[0];
        const auto press = pressed_.find(id);
        Color fill = active ? accent : track;
        if (press != pressed_.end()) {  // darken while held, deepening over the first frames
            const int k = 40 * (press->second + 1) / kPressFrames;
            fill = {Uint8(std::max(0, fill.r - k)), Uint8(std::max(0, fill.g - k)), Uint8(std::max(0, fill.b - k))};
        }
        paint::rounded_box(screen, r, 12, fill);
        const int tw = knobs_.text.width(btn.label, 14);
        knobs_.text.draw(screen, btn.label, r.x + (r.w - tw) / 2, r.y + r.h / 2 - 9, 14, text);
    }
}

PullDeck::Look PullDeck::look() const {
    return {brightness_, hue_, feed_.auto_off_seconds(), rgb_mode_, store_.notice(), pressed_};
}

bool PullDeck::drawing_unchanged() {
    return drawn_look_ && ripples_.empty() && !drawn_ripples_ && progress_ == drawn_progress_ && look() == *drawn_look_;
}

std::uint32_t PullDeck::backdrop_dim() { return progress_ > 0.0 ? static_cast<Uint8>(120 * progress_) : 0; }

void PullDeck::draw_panel(SDL_Surface* screen, bool darken) {
    const Look now = look();
    if (progress_ > 0.0) {
        const std::uint32_t dim = darken ? backdrop_dim() : 0;
        // The controls change far less often than the frame: drawn once per change, pixel by
        // pixel, and on a 32-bit xRGB screen kept in the form its one-pass blend reads.
        const bool fast = xrgb32(screen);
        if (!panel_cache_ || panel_cache_->w != screen->w) {
            panel_cache_ = core::make_alpha_surface(screen->w, kPanelHeight);
            cached_look_.reset();
        }
        if (cache_prepared_ && !fast) cached_look_.reset();  // SDL's blit needs the pixels as drawn
        if (!cached_look_ || *cached_look_ != now) {
            if (SDL_FillRect(panel_cache_.get(), nullptr, 0) != 0) throw core::SdlError("SDL_FillRect");
            draw_controls(panel_cache_.get(), 0, now.save_error);
            cached_look_ = now;
            cache_prepared_ = false;
        }
        const int top = panel_top();
        if (fast) {
            SDL_Surface* p = panel_cache_.get();
            if (!cache_prepared_) {
                for (int y = 0; y < p->h; ++y) {
                    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(p->pixels) + y * p->pitch);
                    render::pixels::prepare_over_row(row, row, p->w);
                }
                cache_prepared_ = true;
            }
            // Each row is read and written once: darkened, and where the panel lies, the panel
            // laid on in the same pass. The same pixels as darkening all, then blending.
            const int n = std::min(screen->w, p->w);
            const auto row = [&](int y) {
                return reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(screen->pixels) + y * screen->pitch);
            };
            const auto panel_row = [&](int y) {
                return reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(p->pixels) + (y - top) * p->pitch);
            };
            const int y0 = std::clamp(top, 0, screen->h), y1 = std::clamp(top + kPanelHeight, 0, screen->h);
            if (screen->pitch == screen->w * 4 && p->pitch == screen->pitch) {
                // Rows without gaps: each band in one call, without a loop's set-up per row.
                render::pixels::darken_row(row(0), y0 * screen->w, dim);
                if (y1 > y0) render::pixels::darken_over_row(row(y0), row(y0), panel_row(y0), (y1 - y0) * screen->w, dim);
                render::pixels::darken_row(row(y1), (screen->h - y1) * screen->w, dim);
            } else {
                for (int y = 0; y < screen->h; ++y) {
                    if (y >= y0 && y < y1) {
                        render::pixels::darken_over_row(row(y), row(y), panel_row(y), n, dim);
                        render::pixels::darken_row(row(y) + n, screen->w - n, dim);
                    } else {
                        render::pixels::darken_row(row(y), screen->w, dim);
                    }
                }
            }
        } else {
            if (dim > 0) paint::fill(screen, {0, 0, screen->w, screen->h}, {0, 0, 0}, static_cast<Uint8>(dim));
            SDL_Rect at{0, top, 0, 0};
            if (SDL_BlitSurface(panel_cache_.get(), nullptr, screen, &at) != 0) throw core::SdlError("SDL_BlitSurface");
        }
    }
    const Color accent = knobs_.color("accent");
    for (const Ripple& r : ripples_) {
        const int radius = std::max(2, r.size / 2 * r.frame / kRippleFrames);
        const auto alpha = static_cast<Uint8>(160 * (kRippleFrames - r.frame) / kRippleFrames);
        paint::ring(screen, r.x + r.direction * r.frame * 2, r.y, radius, 3, accent, alpha);
    }
    drawn_look_ = now;
    drawn_progress_ = progress_;
    drawn_ripples_ = !ripples_.empty();
}

}  // namespace ts::controlcentre
