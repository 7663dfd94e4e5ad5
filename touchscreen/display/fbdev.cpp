/*
 * Shows frames on a Linux framebuffer device. describe_fb checks the fixed and variable screen
 * info and works out the pixel layout, stride and where the centred, turned picture starts, all
 * before anything is mapped. The FbdevPresenter constructor opens the device through an FbSystem,
 * maps all of its memory, paints the visible screen black, unblanks it and starts a flush thread.
 * present converts the changed row bands of the frame surface straight into the mapping and wakes
 * that thread, which calls fsync outside the lock. Screen power (blanked_) and console switches
 * work together: the margins are blackened again on the wake and on a lit return to this VT.
 */
#include "fbdev.hpp"

#include "../core/log.hpp"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ts::display {

// Maps the device memory from offset 0, shared for reading and writing. errno is read right after
// the failed call, so the negative value describes that failure.
int FbSystem::mmap(std::size_t length, int fd, void** out) {
    void* m = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) return -errno;
    *out = m;
    return 0;
}
int FbSystem::munmap(void* addr, std::size_t length) { return ::munmap(addr, length) == 0 ? 0 : -errno; }
int FbSystem::fsync(int fd) { return ::fsync(fd) == 0 ? 0 : -errno; }

namespace {

// Every constructor error names the device: path /dev/fb1 with "cannot open: ..." gives
// "framebuffer /dev/fb1: cannot open: ...".
std::runtime_error failure(const std::string& path, const std::string& what) {
    return std::runtime_error("framebuffer " + path + ": " + what);
}

// Takes the negative errno that the FbSystem calls return and flips its sign for strerror, so
// -ENOENT gives the text for ENOENT.
std::string error_text(int negative_errno) { return std::strerror(-negative_errno); }

}  // namespace

std::optional<FbGeometry> describe_fb(const fb_fix_screeninfo& fix, const fb_var_screeninfo& var, int rotation,
                                      int w, int h, std::string& why) {
    // Stores the reason and yields an empty optional, so each check below refuses in one
    // statement; the first failing check decides `why`.
    const auto refuse = [&why](std::string text) {
        why = std::move(text);
        return std::nullopt;
    };
    if (fix.type != FB_TYPE_PACKED_PIXELS) {
        return refuse("pixel type " + std::to_string(fix.type) + " is not packed pixels");
    }
    if (fix.visual != FB_VISUAL_TRUECOLOR) {
        return refuse("visual " + std::to_string(fix.visual) + " is not true colour (palette framebuffers are not supported)");
    }
    // An empty resolution, or a virtual width below the visible one, is refused before any size is
    // computed from them.
    if (var.xres == 0 || var.yres == 0 || var.xres_virtual < var.xres) return refuse("reports an empty screen");
    // Some drivers report 16 or 24 bits a pixel on rows of exactly 4 bytes a pixel: that
    // stride tells the truth. Any other stride is padding (rows aligned to 64 bytes or more
    // make a narrow 16-bit screen's rows 3 or 4 bytes a pixel long).
    int bytes = static_cast<int>(var.bits_per_pixel / 8);
    // For example, 16 bits a pixel with xres_virtual 320 and line_length 1280 (4 × 320) becomes 4
    // bytes a pixel, while line_length 704 keeps 2.
    if ((bytes == 2 || bytes == 3) && fix.line_length == 4u * var.xres_virtual) bytes = 4;
    FbGeometry g;
    g.layout = {bytes,
                static_cast<int>(var.red.offset),   static_cast<int>(var.red.length),
                static_cast<int>(var.green.offset), static_cast<int>(var.green.length),
                static_cast<int>(var.blue.offset),  static_cast<int>(var.blue.length)};
    // A colour field must be 1 to 8 bits long and lie inside the pixel. With 2 bytes, red at
    // offset 11 and length 5 ends at bit 16 and passes; at offset 12 it would end at 17 and be
    // refused.
    const auto field_ok = [&](int off, int len) { return len >= 1 && len <= 8 && off >= 0 && off + len <= 8 * bytes; };
    if (bytes < 2 || bytes > 4 || !field_ok(g.layout.red_offset, g.layout.red_length) ||
        !field_ok(g.layout.green_offset, g.layout.green_length) || !field_ok(g.layout.blue_offset, g.layout.blue_length)) {
        return refuse(std::to_string(var.bits_per_pixel) + "-bit format (red " + std::to_string(var.red.length) + "@" +
                      std::to_string(var.red.offset) + ", green " + std::to_string(var.green.length) + "@" +
                      std::to_string(var.green.offset) + ", blue " + std::to_string(var.blue.length) + "@" +
                      std::to_string(var.blue.offset) + ") is not supported");
    }
    // At 90 or 270 the picture's sides swap, so a 480x320 frame needs a screen of at least
    // 320x480.
    const bool turned = rotation == 90 || rotation == 270;
    g.picture_w = turned ? h : w;
    g.picture_h = turned ? w : h;
    g.screen_w = static_cast<int>(var.xres);
    g.screen_h = static_cast<int>(var.yres);
    if (g.screen_w < g.picture_w || g.screen_h < g.picture_h) {
        return refuse(std::to_string(g.screen_w) + "x" + std::to_string(g.screen_h) + " is smaller than the picture (" +
                      std::to_string(g.picture_w) + "x" + std::to_string(g.picture_h) + " at rotation " +
                      std::to_string(rotation) + ")");
    }
    g.stride = fix.line_length;
    const auto ub = static_cast<std::size_t>(bytes);
    // The start of the panned visible screen: yoffset 10, xoffset 0 and stride 1280 put it 12800
    // bytes into the memory.
    g.visible = static_cast<std::size_t>(var.yoffset) * g.stride + std::size_t{var.xoffset} * ub;
    // Runs from the first visible pixel to the end of the last one: a full stride for every row
    // but the last, then only screen_w pixels. For 240 rows, stride 640 and width 320 at 2 bytes,
    // that is 239 × 640 + 640 = 153600.
    const std::size_t span = (static_cast<std::size_t>(g.screen_h) - 1) * g.stride + static_cast<std::size_t>(g.screen_w) * ub;
    if (g.stride < static_cast<std::size_t>(g.screen_w) * ub || fix.smem_len < g.visible + span) {
        return refuse("its memory (" + std::to_string(fix.smem_len) + " bytes) does not hold the visible screen");
    }
    g.map_length = fix.smem_len;
    // Integer halves centre the picture, so an odd leftover goes to the right or bottom margin. A
    // 480x320 screen with a 320x240 picture puts it 40 rows down and 80 pixels in.
    g.origin = g.visible + static_cast<std::size_t>((g.screen_h - g.picture_h) / 2) * g.stride +
               static_cast<std::size_t>((g.screen_w - g.picture_w) / 2) * ub;
    return g;
}

FbdevPresenter::FbdevPresenter(const std::string& path, int rotation, int w, int h, std::shared_ptr<FbSystem> sys)
    : sys_(std::move(sys)), path_(path), rotation_(rotation) {
    // The rotation is checked before anything is opened, so bad input leaves no device behind.
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        throw failure(path, "rotation " + std::to_string(rotation) + " is not 0, 90, 180 or 270");
    }
    const int fd = sys_->open(path.c_str(), O_RDWR);
    if (fd < 0) throw failure(path, "cannot open: " + error_text(fd));
    // From here on, any throw closes the descriptor when fd_ is destroyed, so later failures do
    // not close it by hand.
    fd_ = owned(*sys_, fd);
    fb_fix_screeninfo fix{};
    fb_var_screeninfo var{};
    // Either ioctl failing means the path is not a framebuffer; both structures must be filled
    // before describe_fb can judge them.
    if (const int r = sys_->ioctl(fd, FBIOGET_FSCREENINFO, &fix); r < 0) {
        throw failure(path, "not a framebuffer device (" + error_text(r) + ")");
    }
    if (const int r = sys_->ioctl(fd, FBIOGET_VSCREENINFO, &var); r < 0) {
        throw failure(path, "not a framebuffer device (" + error_text(r) + ")");
    }
    std::string why;
    const std::optional<FbGeometry> g = describe_fb(fix, var, rotation, w, h, why);
    if (!g) throw failure(path, why);
    // geometry_ is stored before the mapping, so the catch below and the destructor unmap exactly
    // map_length bytes.
    geometry_ = *g;
    void* m = nullptr;
    // A call that reports success but yields a null address also counts as a failure, and is
    // reported as EFAULT.
    if (const int r = sys_->mmap(g->map_length, fd, &m); r < 0 || m == nullptr) {
        throw failure(path, "cannot map its memory: " + error_text(r < 0 ? r : -EFAULT));
    }
    map_ = static_cast<std::uint8_t*>(m);
    // From the mapping on, a failure has to unmap it, which the catch does before rethrowing.
    try {
        visible_ = map_ + g->visible;
        target_.layout = g->layout;
        target_.stride = static_cast<int>(g->stride);
        target_.origin = map_ + g->origin;
        // Black around a picture smaller than the screen, and under it until it is drawn.
        const std::uint32_t black = pack(0, g->layout);
        const auto bytes = static_cast<std::size_t>(g->layout.bytes);
        // Only the visible rectangle is painted, row by row through the stride, so row padding and
        // off-screen virtual memory stay untouched.
        for (int y = 0; y < g->screen_h; ++y) {
            std::uint8_t* row = visible_ + static_cast<std::size_t>(y) * g->stride;
            for (int x = 0; x < g->screen_w; ++x) std::memcpy(row + static_cast<std::size_t>(x) * bytes, &black, bytes);
        }

        // The frame stays the unturned w x h picture; present turns and converts it while writing.
        frame_ = core::make_opaque_surface(w, h);

        blank(FB_BLANK_UNBLANK);  // not every driver blanks
        // The console must not draw its text or cursor over the picture.
        console_ = std::make_unique<Console>(sys_);
        // The flush thread starts last, so a throw above never leaves a running thread that
        // nothing joins.
        flusher_ = std::thread([this] { flush_loop(); });
    } catch (...) {
        console_.reset();  // the console is let go before the device, as at the exit
        sys_->munmap(map_, geometry_.map_length);
        throw;
    }
}

FbdevPresenter::~FbdevPresenter() {
    {
        // The stop flag is set under the lock, so the flusher cannot miss it between checking its
        // predicate and going to sleep. The thread is joined before the mapping and descriptor it
        // uses go away.
        std::lock_guard lock(flush_lock_);
        stopping_ = true;
    }
    flush_wanted_.notify_one();
    if (flusher_.joinable()) flusher_.join();
    if (blanked_ && console_->active()) blank(FB_BLANK_UNBLANK);  // the console's text must be seen
    console_.reset();
    sys_->munmap(map_, geometry_.map_length);
    // The descriptor closes last, after the console and the mapping are gone.
    fd_.reset();
}

void FbdevPresenter::present(std::span<const RowBand> bands) {
    // While powered down or away on another VT, nothing is converted and the bands are dropped.
    if (bands.empty() || blanked_ || !console_->active()) return;
    SDL_Surface* f = frame_.get();
    // pitch / 4 turns the surface's row length in bytes into 32-bit pixels.
    const Source src{static_cast<const std::uint32_t*>(f->pixels), f->w, f->h, f->pitch / 4};
    for (const RowBand& b : bands) convert_rows(src, b.y0, b.y1, target_, rotation_);
    {
        std::lock_guard lock(flush_lock_);
        // Several presents before the flusher wakes collapse into one pending flag, and so into
        // one fsync.
        flush_pending_ = true;
    }
    flush_wanted_.notify_one();
}

int FbdevPresenter::blank(int how) {
    // FBIOBLANK takes its level as the argument value itself, not as a pointer, which is why the
    // integer is cast to void*.
    return sys_->ioctl(fd_.get(), FBIOBLANK, reinterpret_cast<void*>(static_cast<std::intptr_t>(how)));
}

bool FbdevPresenter::take_lost_picture() {
    // A VT in graphics mode is not unblanked by the console: the other VT's text is shown lit,
    // and the screen is powered down again on the return while it is off.
    const Console::Switch got = console_->poll([this] {
        if (blanked_) blank(FB_BLANK_UNBLANK);
    });
    // Only a return to this VT goes on to repaint; any other answer reports no lost picture.
    if (got != Console::Switch::acquired) return false;
    // Only the picture's rows are ever written again, never the margins; while powered down
    // that waits for the wake.
    if (!blanked_) blacken_margins();
    if (blanked_) {
        // If powering down again fails, blanked_ drops to false so present draws again on a lit
        // screen.
        if (const int r = blank(FB_BLANK_POWERDOWN); r < 0) {
            blanked_ = false;  // the frame loop shows black meanwhile
            core::log::warning("fbdev: " + path_ + ": cannot power down again after another VT (" + error_text(r) +
                               "); screen off shows a black picture");
        }
    }
    return true;
}

void FbdevPresenter::set_output_power(bool on) {
    if (on) {
        if (!blanked_) return;
        blanked_ = false;
        // Away on another VT, r stays 0 and no ioctl is made; blanked_ is still cleared, so the
        // return does not power the screen down.
        if (const int r = console_->active() ? blank(FB_BLANK_UNBLANK) : 0; r < 0) {
            core::log::warning("fbdev: " + path_ + ": cannot unblank (" + error_text(r) + ")");
        }
        if (console_->active()) blacken_margins();  // another VT may have drawn there meanwhile
        return;
    }
    if (blanked_) return;
    // Away, r is 0 and blanked_ is set without an ioctl; take_lost_picture powers down on the
    // return. A failure leaves blanked_ false, so present keeps drawing, and the warning is logged
    // only the first time.
    if (const int r = console_->active() ? blank(FB_BLANK_POWERDOWN) : 0; r < 0) {  // away: powered down on the return
        if (!told_blank_failed_) {
            core::log::warning("fbdev: " + path_ + ": cannot power down (FBIOBLANK: " + error_text(r) +
                               "); screen off shows a black picture");
        }
        told_blank_failed_ = true;
        return;
    }
    blanked_ = true;
    // The info line is logged once, on the first successful screen off.
    if (!told_blank_) core::log::info("fbdev: screen off powers " + path_ + " down (FBIOBLANK)");
    told_blank_ = true;
}

void FbdevPresenter::blacken_margins() {
    const int bytes = target_.layout.bytes;
    const std::uint32_t black = pack(0, target_.layout);
    const FbGeometry& g = geometry_;
    // Uses the same centring as describe_fb's origin, so the fill stops exactly at the picture's
    // edges. Rows above top, or from top + picture_h on, are filled whole; rows in between only
    // left of left and right of left + picture_w.
    const int left = (g.screen_w - g.picture_w) / 2, top = (g.screen_h - g.picture_h) / 2;
    const auto fill = [&](std::uint8_t* row, int x0, int x1) {
        for (int x = x0; x < x1; ++x) std::memcpy(row + static_cast<std::size_t>(x) * bytes, &black, bytes);
    };
    for (int y = 0; y < g.screen_h; ++y) {
        std::uint8_t* row = visible_ + static_cast<std::size_t>(y) * g.stride;
        if (y < top || y >= top + g.picture_h) {
            fill(row, 0, g.screen_w);
        } else {
            fill(row, 0, left);
            fill(row, left + g.picture_w, g.screen_w);
        }
    }
}

void FbdevPresenter::flush_loop() {
    std::unique_lock lock(flush_lock_);
    for (;;) {
        // The predicate guards against spurious wakes and against a notify sent before the wait
        // began.
        flush_wanted_.wait(lock, [this] { return flush_pending_ || stopping_; });
        // The stop flag is checked first, so a pending flush is dropped at exit.
        if (stopping_) return;
        flush_pending_ = false;
        // The lock is released around fsync, so present can mark another flush during a slow
        // transfer; that sets the flag again and causes one more pass.
        lock.unlock();
        // Deferred-I/O drivers (fbtft) send the frame now instead of at their next tick;
        // others return at once. A failure only delays the picture.
        sys_->fsync(fd_.get());
        lock.lock();
    }
}

std::unique_ptr<Presenter> open_fbdev(const std::string& path, int rotation, int w, int h) {
    // Builds the presenter with the default FbSystem, which makes the real system calls.
    return std::make_unique<FbdevPresenter>(path, rotation, w, h);
}

}  // namespace ts::display
