/*
 * Drives a DRM/KMS card with dumb buffers. KmsSystem wraps libdrm and the card's ioctls in methods
 * that return 0 or a negative errno; describe reads connectors, encoders, CRTCs and planes into a
 * KmsCard, and choose_output picks from it a connector, mode, CRTC and pixel format. KmsPresenter
 * opens a card, becomes DRM master and sets the mode on one buffer. It keeps that one buffer with
 * damage clips if dirty_fb succeeds, and otherwise adds a second and flips pages. BufferDamage
 * tracks the rows each buffer still lacks, while DPMS and dropping or retaking master handle
 * screen off and VT switches.
 */
#include "kms.hpp"

#include "../core/log.hpp"

#include <drm_fourcc.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xf86drm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace ts::display {
namespace {

// libdrm answers either -1 with errno or a negative errno, by function and version.
int result(int r) {
    // Non-negative results pass unchanged. For a negative one errno is preferred, which callers
    // zero first so that a stale value is not reported: -1 with errno EACCES gives -EACCES, and
    // -22 with errno 0 stays -22.
    if (r >= 0) return r;
    return errno != 0 ? -errno : r;
}

// Deleter that calls the matching libdrm free function, so each query's structure is released on
// every path out of describe.
template <typename T, void (*Free)(T*)>
struct DrmFree {
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using DrmPtr = std::unique_ptr<T, DrmFree<T, Free>>;

std::string connector_name(std::uint32_t type, std::uint32_t type_id) {
    static constexpr const char* kNames[] = {"Unknown", "VGA",  "DVI-I", "DVI-D",   "DVI-A",     "Composite",
                                             "SVIDEO",  "LVDS", "Component", "DIN", "DP",        "HDMI-A",
                                             "HDMI-B",  "TV",   "eDP",   "Virtual", "DSI",       "DPI",
                                             "Writeback", "SPI", "USB"};
    // Types beyond the table are named Unknown. Type 11 with id 1 gives "HDMI-A-1".
    const char* n = type < std::size(kNames) ? kNames[type] : "Unknown";
    return std::string(n) + "-" + std::to_string(type_id);
}

// drmHandleEvent gives the handler no context of ours: the wait sets these first. Main thread.
thread_local std::uint32_t t_wanted = 0;
thread_local bool t_seen = false;

void on_flip(int, unsigned, unsigned, unsigned, void* user) {
    // Only the event carrying the cookie being waited for counts; events of older flips read in
    // the same pass are ignored.
    if (static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(user)) == t_wanted) t_seen = true;
}

std::string mode_text(const drmModeModeInfo& m) {
    return std::to_string(m.hdisplay) + "x" + std::to_string(m.vdisplay);
}

std::string error_text(int negative_errno) { return std::strerror(-negative_errno); }

// A card descriptor closed through the seam that opened it.
core::Fd owned(KmsSystem& sys, int fd) {
    // The KmsSystem must outlive the Fd, because its close is called through the stored pointer.
    return core::Fd(fd, [](void* s, int d) noexcept { static_cast<KmsSystem*>(s)->close(d); }, &sys);
}

}  // namespace

// ---- the real card ----

std::vector<std::string> KmsSystem::cards() {
    std::vector<std::pair<unsigned long, std::string>> found;
    std::error_code ec;
    // Opening the directory reports failure through ec rather than throwing, which gives an empty
    // list.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = entry.path().filename().string();
        // Only "card" followed by one to eight digits is taken: card0 but not card0-foo or
        // renderD128. Eight digits always fit stoul.
        if (name.size() <= 4 || name.size() > 12 || name.compare(0, 4, "card") != 0) continue;
        if (name.find_first_not_of("0123456789", 4) != std::string::npos) continue;
        found.emplace_back(std::stoul(name.substr(4)), entry.path().string());
    }
    // Sorting by number puts card2 before card10, where sorting by name would not.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

int KmsSystem::open(const std::string& path) {
    // O_CLOEXEC keeps the card descriptor out of any program this process starts.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

void KmsSystem::close(int fd) { ::close(fd); }

int KmsSystem::has_dumb_buffers(int fd) {
    std::uint64_t v = 0;
    errno = 0;
    const int r = result(drmGetCap(fd, DRM_CAP_DUMB_BUFFER, &v));
    // Returns 1 if the card offers dumb buffers, 0 if not, or a negative errno.
    return r < 0 ? r : (v != 0 ? 1 : 0);
}

int KmsSystem::describe(int fd, KmsCard& out) {
    out = {};
    drmSetClientCap(fd, DRM_CLIENT_CAP_UNIVERSAL_PLANES, 1);  // older kernels: legacy formats
    errno = 0;
    DrmPtr<drmModeRes, drmModeFreeResources> res(drmModeGetResources(fd));
    // errno is zeroed first, so a null result without an errno is reported as ENODEV.
    if (!res) return errno ? -errno : -ENODEV;
    out.crtcs.assign(res->crtcs, res->crtcs + res->count_crtcs);
    for (int i = 0; i < res->count_encoders; ++i) {
        DrmPtr<drmModeEncoder, drmModeFreeEncoder> e(drmModeGetEncoder(fd, res->encoders[i]));
        // Encoders that cannot be read are skipped rather than failing the whole description.
        if (e) out.encoders.push_back({e->encoder_id, e->crtc_id, e->possible_crtcs});
    }
    for (int i = 0; i < res->count_connectors; ++i) {
        DrmPtr<drmModeConnector, drmModeFreeConnector> c(drmModeGetConnector(fd, res->connectors[i]));
        if (!c) continue;
        KmsConnector k;
        k.id = c->connector_id;
        k.name = connector_name(c->connector_type, c->connector_type_id);
        k.connected = c->connection == DRM_MODE_CONNECTED;
        k.modes.assign(c->modes, c->modes + c->count_modes);
        k.encoder_id = c->encoder_id;
        k.encoders.assign(c->encoders, c->encoders + c->count_encoders);
        DrmPtr<drmModeObjectProperties, drmModeFreeObjectProperties> props(
            drmModeObjectGetProperties(fd, c->connector_id, DRM_MODE_OBJECT_CONNECTOR));
        for (std::uint32_t j = 0; props && j < props->count_props; ++j) {
            DrmPtr<drmModePropertyRes, drmModeFreeProperty> prop(drmModeGetProperty(fd, props->props[j]));
            // Only a property named DPMS sets dpms_property; the presenter treats 0 as having no
            // DPMS.
            if (prop && std::strcmp(prop->name, "DPMS") == 0) k.dpms_property = prop->prop_id;
        }
        out.connectors.push_back(std::move(k));
    }
    DrmPtr<drmModePlaneRes, drmModeFreePlaneResources> planes(drmModeGetPlaneResources(fd));
    for (std::uint32_t i = 0; planes && i < planes->count_planes; ++i) {
        DrmPtr<drmModePlane, drmModeFreePlane> p(drmModeGetPlane(fd, planes->planes[i]));
        if (!p) continue;
        KmsPlane k;
        k.possible_crtcs = p->possible_crtcs;
        k.formats.assign(p->formats, p->formats + p->count_formats);
        DrmPtr<drmModeObjectProperties, drmModeFreeObjectProperties> props(
            drmModeObjectGetProperties(fd, p->plane_id, DRM_MODE_OBJECT_PLANE));
        for (std::uint32_t j = 0; props && j < props->count_props; ++j) {
            DrmPtr<drmModePropertyRes, drmModeFreeProperty> prop(drmModeGetProperty(fd, props->props[j]));
            // The plane's "type" property marks primary planes, the only ones choose_format asks.
            if (prop && std::strcmp(prop->name, "type") == 0) k.primary = props->prop_values[j] == DRM_PLANE_TYPE_PRIMARY;
        }
        out.planes.push_back(std::move(k));
    }
    return 0;
}

int KmsSystem::set_master(int fd) {
    errno = 0;
    return result(drmSetMaster(fd));
}

int KmsSystem::drop_master(int fd) {
    errno = 0;
    return result(drmDropMaster(fd));
}

int KmsSystem::get_crtc(int fd, std::uint32_t crtc, SavedCrtc& out) {
    errno = 0;
    DrmPtr<drmModeCrtc, drmModeFreeCrtc> c(drmModeGetCrtc(fd, crtc));
    if (!c) return errno ? -errno : -ENOENT;
    // Saves the CRTC's framebuffer, position and mode so release can put them back.
    out = {c->buffer_id, c->x, c->y, c->mode_valid != 0, c->mode};
    return 0;
}

int KmsSystem::set_crtc(int fd, std::uint32_t crtc, std::uint32_t fb, std::uint32_t x, std::uint32_t y,
                        std::uint32_t connector, const drmModeModeInfo* mode) {
    errno = 0;
    // Without a connector or a mode, the CRTC is switched off with no framebuffer; release does
    // this when the saved CRTC showed nothing.
    if (connector == 0 || mode == nullptr) return result(drmModeSetCrtc(fd, crtc, 0, 0, 0, nullptr, 0, nullptr));
    // The mode is copied because libdrm takes a pointer to a mutable mode.
    drmModeModeInfo m = *mode;
    return result(drmModeSetCrtc(fd, crtc, fb, x, y, &connector, 1, &m));
}

int KmsSystem::create_dumb(int fd, int w, int h, int bpp, KmsDumb& out) {
    drm_mode_create_dumb c{};
    c.width = static_cast<std::uint32_t>(w);
    c.height = static_cast<std::uint32_t>(h);
    c.bpp = static_cast<std::uint32_t>(bpp);
    errno = 0;
    if (const int r = result(drmIoctl(fd, DRM_IOCTL_MODE_CREATE_DUMB, &c)); r < 0) return r;
    out = {c.handle, c.pitch, c.size};
    return 0;
}

int KmsSystem::map_dumb(int fd, const KmsDumb& dumb, void** out) {
    drm_mode_map_dumb m{};
    m.handle = dumb.handle;
    errno = 0;
    if (const int r = result(drmIoctl(fd, DRM_IOCTL_MODE_MAP_DUMB, &m)); r < 0) return r;
    // Maps the buffer through the card descriptor at the offset that MAP_DUMB returned, over the
    // buffer's full size.
    void* p = ::mmap(nullptr, dumb.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(m.offset));
    if (p == MAP_FAILED) return -errno;
    *out = p;
    return 0;
}

void KmsSystem::unmap(void* addr, std::size_t size) { ::munmap(addr, size); }

void KmsSystem::destroy_dumb(int fd, std::uint32_t handle) {
    drm_mode_destroy_dumb d{};
    d.handle = handle;
    drmIoctl(fd, DRM_IOCTL_MODE_DESTROY_DUMB, &d);
}

int KmsSystem::add_fb(int fd, int w, int h, std::uint32_t fourcc, const KmsDumb& dumb, std::uint32_t& fb) {
    // Single-plane formats: only the first handle and pitch are set, and the other three entries
    // stay zero.
    const std::uint32_t handles[4] = {dumb.handle}, pitches[4] = {dumb.pitch}, offsets[4] = {};
    errno = 0;
    return result(drmModeAddFB2(fd, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), fourcc, handles,
                                pitches, offsets, &fb, 0));
}

void KmsSystem::remove_fb(int fd, std::uint32_t fb) { drmModeRmFB(fd, fb); }

int KmsSystem::page_flip(int fd, std::uint32_t crtc, std::uint32_t fb, std::uint32_t cookie) {
    errno = 0;
    // The cookie travels as the event's user data, and on_flip compares it with t_wanted.
    return result(drmModePageFlip(fd, crtc, fb, DRM_MODE_PAGE_FLIP_EVENT,
                                  reinterpret_cast<void*>(static_cast<std::uintptr_t>(cookie))));
}

// Returns 1 when the wanted flip's event arrives, 0 at the deadline, or a negative errno.
int KmsSystem::wait_flip(int fd, std::uint32_t cookie, int timeout_ms) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    // Set before reading any event, because on_flip has no other way to learn which flip is
    // wanted.
    t_wanted = cookie;
    t_seen = false;
    drmEventContext ctx{};
    ctx.version = 2;
    ctx.page_flip_handler = on_flip;
    for (;;) {
        // The poll timeout is recomputed from the deadline on each pass, so EINTR or unrelated
        // events do not stretch the wait. With a 50 ms timeout and another event after 20 ms, the
        // next poll waits 30.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return 0;
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -errno;
        if (n == 0) return 0;
        errno = 0;
        if (const int r = result(drmHandleEvent(fd, &ctx)); r < 0) return r;
        if (t_seen) return 1;
    }
}

int KmsSystem::dirty_fb(int fd, std::uint32_t fb, std::span<const drmModeClip> clips) {
    // Copied because drmModeDirtyFB takes a mutable clip array.
    std::vector<drmModeClip> c(clips.begin(), clips.end());
    errno = 0;
    return result(drmModeDirtyFB(fd, fb, c.data(), static_cast<std::uint32_t>(c.size())));
}

int KmsSystem::set_connector_property(int fd, std::uint32_t connector, std::uint32_t property, std::uint64_t value) {
    errno = 0;
    return result(drmModeConnectorSetProperty(fd, connector, property, value));
}

// ---- the choices ----

const drmModeModeInfo& choose_mode(const KmsConnector& connector) {
    // The first preferred mode wins, otherwise the first listed. The list must not be empty, which
    // choose_output ensures before calling.
    for (const drmModeModeInfo& m : connector.modes) {
        if (m.type & DRM_MODE_TYPE_PREFERRED) return m;
    }
    return connector.modes.front();
}

namespace {

// A CRTC that the connector's current encoder already drives wins. Otherwise the first CRTC any of
// its encoders can drive is taken, where bit i of possible_crtcs stands for crtcs[i]: 0b10 picks
// crtcs[1]. 0 means none.
std::uint32_t choose_crtc(const KmsCard& card, const KmsConnector& connector) {
    const auto encoder = [&](std::uint32_t id) -> const KmsEncoder* {
        for (const KmsEncoder& e : card.encoders) {
            if (e.id == id) return &e;
        }
        return nullptr;
    };
    if (const KmsEncoder* e = encoder(connector.encoder_id); e && e->crtc_id != 0) return e->crtc_id;
    for (const std::uint32_t id : connector.encoders) {
        const KmsEncoder* e = encoder(id);
        // Stopping at 32 keeps the shift defined.
        for (std::size_t i = 0; e && i < card.crtcs.size() && i < 32; ++i) {
            if (e->possible_crtcs & (1u << i)) return card.crtcs[i];
        }
    }
    return 0;
}

}  // namespace

std::uint32_t choose_format(const KmsCard& card, std::uint32_t crtc) {
    const auto at = std::find(card.crtcs.begin(), card.crtcs.end(), crtc);
    const std::size_t index = static_cast<std::size_t>(at - card.crtcs.begin());
    bool any = false, xrgb = false, rgb565 = false;
    for (const KmsPlane& p : card.planes) {
        // A CRTC at index 32 or more matches no plane, so the XRGB8888 default below applies.
        if (!p.primary || index >= 32 || !(p.possible_crtcs & (1u << index))) continue;
        any = true;
        for (const std::uint32_t f : p.formats) {
            xrgb = xrgb || f == DRM_FORMAT_XRGB8888;
            rgb565 = rgb565 || f == DRM_FORMAT_RGB565;
        }
    }
    // Without a primary plane to ask, the CRTC itself takes XRGB8888, as every KMS driver must.
    if (!any || xrgb) return DRM_FORMAT_XRGB8888;
    // XRGB8888 is preferred over RGB565; 0 means the primary planes offer neither.
    return rgb565 ? DRM_FORMAT_RGB565 : 0;
}

std::optional<KmsOutput> choose_output(const KmsCard& card, std::string& why) {
    const KmsConnector* chosen = nullptr;
    // The first connected connector with modes is taken, in the card's order. The output points
    // into card, so it is valid only while card lives.
    for (const KmsConnector& c : card.connectors) {
        if (c.connected && !c.modes.empty()) {
            chosen = &c;
            break;
        }
    }
    if (chosen == nullptr) {
        why = "no connected connector with a mode";
        if (!card.connectors.empty()) {
            why += " (";
            for (const KmsConnector& c : card.connectors) {
                // Gives, for example, "no connected connector with a mode (HDMI-A-1: disconnected,
                // DSI-1: no modes)".
                if (&c != &card.connectors.front()) why += ", ";
                why += c.name + (c.connected ? ": no modes" : ": disconnected");
            }
            why += ")";
        }
        return std::nullopt;
    }
    KmsOutput out;
    out.connector = chosen;
    out.mode = choose_mode(*chosen);
    out.crtc = choose_crtc(card, *chosen);
    if (out.crtc == 0) {
        why = "no CRTC can drive connector " + chosen->name;
        return std::nullopt;
    }
    out.fourcc = choose_format(card, out.crtc);
    if (out.fourcc == 0) {
        why = "the primary plane for connector " + chosen->name + " takes neither XRGB8888 nor RGB565";
        return std::nullopt;
    }
    return out;
}

drmModeClip band_clip(RowBand band, int w, int h, int rotation, int ox, int oy) {
    // The band's corners (0, y0) and (w-1, y1-1) are turned. min and max order them, since turning
    // can swap them; +1 makes the ends exclusive, and the centring offset moves the rectangle onto
    // the mode.
    const Point a = rotate_point(0, band.y0, w, h, rotation);
    const Point b = rotate_point(w - 1, band.y1 - 1, w, h, rotation);
    const auto u16 = [](int v) { return static_cast<std::uint16_t>(v); };
    return {u16(std::min(a.x, b.x) + ox), u16(std::min(a.y, b.y) + oy), u16(std::max(a.x, b.x) + 1 + ox),
            u16(std::max(a.y, b.y) + 1 + oy)};
}

BufferDamage::BufferDamage(int buffers, int rows)
    : rows_(rows), pending_(static_cast<std::size_t>(buffers), std::vector<RowBand>{{0, rows}}) {}

// Every buffer receives the bands, clipped to [0, rows); a band left empty by the clip is dropped.
// Each list is then sorted by start, and bands that touch or overlap are merged: {0,10}, {10,20},
// {30,40} become {0,20}, {30,40}.
void BufferDamage::add(std::span<const RowBand> bands) {
    for (std::vector<RowBand>& p : pending_) {
        for (RowBand b : bands) {
            b.y0 = std::max(b.y0, 0);
            b.y1 = std::min(b.y1, rows_);
            if (b.y0 < b.y1) p.push_back(b);
        }
        std::sort(p.begin(), p.end(), [](const RowBand& a, const RowBand& b) { return a.y0 < b.y0; });
        std::vector<RowBand> joined;
        for (const RowBand& b : p) {
            if (!joined.empty() && b.y0 <= joined.back().y1) {
                joined.back().y1 = std::max(joined.back().y1, b.y1);
            } else {
                joined.push_back(b);
            }
        }
        // Too many bands collapse into one, from the first start to the last end, which also
        // covers the unchanged gaps.
        if (static_cast<int>(joined.size()) > kMaxBands) joined = {{joined.front().y0, joined.back().y1}};
        p = std::move(joined);
    }
}

// ---- the presenter ----

std::runtime_error KmsPresenter::failure(const std::string& what) const {
    return std::runtime_error("DRM card " + path_ + ": " + what);
}

KmsPresenter::KmsPresenter(const std::string& card, int rotation, int w, int h, std::shared_ptr<KmsSystem> sys,
                           std::shared_ptr<DeviceSystem> console)
    : sys_(std::move(sys)), path_(card), rotation_(rotation), w_(w), h_(h) {
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        throw failure("rotation " + std::to_string(rotation) + " is not 0, 90, 180 or 270");
    }
    // Sets path_, fd_, out_ and the connector fields, or throws before anything needs releasing.
    open_card(card);
    // Any throw from here on releases buffers and restores the CRTC; fd_ then closes as the
    // members unwind.
    try {
        if (const int r = sys_->set_master(fd_.get()); r < 0) {
            // These errors mean another program is master of the card, so that cause is named.
            if (r == -EBUSY || r == -EACCES || r == -EPERM) {
                throw failure("is held by another program (a display server?): cannot become its master (" +
                              error_text(r) + ")");
            }
            throw failure("cannot become its master: " + error_text(r));
        }
        const bool turned = rotation == 90 || rotation == 270;
        const int pw = turned ? h : w, ph = turned ? w : h;
        const int mw = out_.mode.hdisplay, mh = out_.mode.vdisplay;
        if (mw < pw || mh < ph) {
            throw failure("mode " + mode_text(out_.mode) + " of " + connector_name_ + " is smaller than the picture (" +
                          std::to_string(pw) + "x" + std::to_string(ph) + " at rotation " + std::to_string(rotation) +
                          ")");
        }
        // Centring: an 800x480 mode with a 480x320 picture gives ox 160 and oy 80.
        ox_ = (mw - pw) / 2;
        oy_ = (mh - ph) / 2;
        layout_ = out_.fourcc == DRM_FORMAT_RGB565 ? kRgb565 : kXrgb8888;
        frame_ = core::make_opaque_surface(w, h);
        // The previous CRTC state is kept only if it can be read; without it, release leaves the
        // CRTC as it is.
        if (SavedCrtc saved; sys_->get_crtc(fd_.get(), out_.crtc, saved) == 0) saved_ = saved;
        buffers_.push_back(make_buffer(0));
        // The mode is set on the first buffer before dirty_fb is tried, so the clip goes to a
        // framebuffer that is shown.
        restore_output();
        // A driver that takes damage clips copies to the panel on request (SPI, MIPI-DBI, USB):
        // there one buffer and clips of the changed rows; a flip would send the whole frame.
        const drmModeClip all{0, 0, out_.mode.hdisplay, out_.mode.vdisplay};
        // Any non-zero answer, whether unsupported or failed, selects page flips, so a second
        // buffer is made.
        if (sys_->dirty_fb(fd_.get(), buffers_[0].fb, {&all, 1}) != 0) buffers_.push_back(make_buffer(1));
        // Built once the buffer count is known, with every buffer's rows pending.
        damage_ = BufferDamage(static_cast<int>(buffers_.size()), h);
        // The console must not draw its text or cursor over the picture.
        if (console) console_ = std::make_unique<Console>(std::move(console));
    } catch (...) {
        release();
        throw;
    }
    core::log::info("kms: " + path_ + ", " + connector_name_ + " " + mode_text(out_.mode) + ", " +
                    (layout_.bytes == 2 ? "RGB565" : "XRGB8888") + ", " +
                    (flipping() ? "two buffers with page flips" : "one buffer with damage clips"));
}

void KmsPresenter::open_card(const std::string& card) {
    // An empty name or "auto" tries every card in order; a named card is the only candidate.
    const bool scan = card.empty() || card == "auto";
    const std::vector<std::string> candidates = scan ? sys_->cards() : std::vector<std::string>{card};
    if (candidates.empty()) throw std::runtime_error("DRM: no /dev/dri/card* device");
    std::string reasons;
    for (const std::string& path : candidates) {
        path_ = path;
        std::string why;
        const int fd = sys_->open(path);
        if (fd < 0) {
            why = "cannot open: " + error_text(fd);
        } else {
            // held closes the descriptor when this pass ends, unless it has been moved into fd_.
            core::Fd held = owned(*sys_, fd);
            KmsCard desc;
            if (const int dumb = sys_->has_dumb_buffers(fd); dumb <= 0) {
                why = dumb < 0 ? "cannot ask for dumb buffers: " + error_text(dumb) : "has no dumb buffers";
            } else if (const int r = sys_->describe(fd, desc); r < 0) {
                why = "cannot read its connectors: " + error_text(r);
            } else if (std::optional<KmsOutput> out = choose_output(desc, why)) {
                out_ = *out;
                connector_name_ = out->connector->name;
                connector_id_ = out->connector->id;
                dpms_property_ = out->connector->dpms_property;
                // The connector pointed into desc, which is destroyed on return, so only its
                // copied fields are kept.
                out_.connector = nullptr;  // desc ends here
                fd_ = std::move(held);
                return;
            }
        }
        // A named card fails at once with its own reason.
        if (!scan) throw failure(why);
        // Collects every card's reason, for example "/dev/dri/card0: has no dumb buffers;
        // /dev/dri/card1: cannot open: ...".
        reasons += (reasons.empty() ? "" : "; ") + path + ": " + why;
    }
    throw std::runtime_error("DRM: no usable card (" + reasons + ")");
}

// Each step undoes the earlier ones when it fails, so a throw leaves nothing of this buffer
// allocated.
KmsPresenter::Buffer KmsPresenter::make_buffer(int index) {
    const int mw = out_.mode.hdisplay, mh = out_.mode.vdisplay;
    const std::string which = "dumb buffer " + std::to_string(index + 1) + " (" + mode_text(out_.mode) + ")";
    Buffer b;
    // The bits a pixel come from the layout: 2 bytes give 16 and 4 give 32.
    if (const int r = sys_->create_dumb(fd_.get(), mw, mh, layout_.bytes * 8, b.dumb); r < 0) {
        throw failure("cannot create " + which + ": " + error_text(r));
    }
    void* map = nullptr;
    if (const int r = sys_->map_dumb(fd_.get(), b.dumb, &map); r < 0 || map == nullptr) {
        sys_->destroy_dumb(fd_.get(), b.dumb.handle);
        throw failure("cannot map " + which + ": " + error_text(r < 0 ? r : -EFAULT));
    }
    b.map = static_cast<std::uint8_t*>(map);
    // The whole buffer is cleared, pitch padding included, before it can be shown.
    std::memset(b.map, 0, b.dumb.size);  // black around a picture smaller than the mode
    if (const int r = sys_->add_fb(fd_.get(), mw, mh, out_.fourcc, b.dumb, b.fb); r < 0) {
        sys_->unmap(b.map, b.dumb.size);
        sys_->destroy_dumb(fd_.get(), b.dumb.handle);
        throw failure("cannot make a framebuffer of " + which + ": " + error_text(r));
    }
    return b;
}

int KmsPresenter::finish_flip() {
    // Returns 1 when there is no flip to wait for, otherwise wait_flip's answer.
    if (!flip_pending()) return 1;
    const int r = sys_->wait_flip(fd_.get(), cookie_, kFlipTimeoutMs);
    // A busy state becomes unshown and any other becomes shown, whatever wait_flip answered,
    // timeouts included.
    flip_ = flip_ == Flip::busy ? Flip::unshown : Flip::shown;
    return r;
}

void KmsPresenter::restore_output() {
    finish_flip();
    // The mode is set on whichever buffer is the front; EACCES or EPERM mean another master holds
    // the card.
    if (const int r = sys_->set_crtc(fd_.get(), out_.crtc, buffers_[static_cast<std::size_t>(front_)].fb, 0, 0,
                                     connector_id_, &out_.mode);
        r < 0) {
        if (r == -EACCES || r == -EPERM) {
            throw failure("is held by another program (a display server?): cannot set a mode (" + error_text(r) + ")");
        }
        throw failure("cannot set mode " + mode_text(out_.mode) + " on " + connector_name_ + ": " + error_text(r));
    }
    mended(kLost);
}

void KmsPresenter::release() {
    finish_flip();
    // The console comes back on a lit output: the previous CRTC state alone may leave DPMS off.
    if (powered_off_ && card_ours()) switch_connector(true);
    powered_off_ = false;
    if (saved_ && !buffers_.empty()) {
        const SavedCrtc& s = *saved_;
        // The saved mode is put back only if it was valid with a framebuffer; otherwise the CRTC
        // is switched off.
        const bool on = s.mode_valid && s.fb != 0;
        sys_->set_crtc(fd_.get(), out_.crtc, s.fb, s.x, s.y, on ? connector_id_ : 0, on ? &s.mode : nullptr);
    }
    // Each framebuffer is removed before its memory is unmapped and the dumb buffer destroyed.
    // Clearing the list makes the restore above a no-op if release runs again.
    for (Buffer& b : buffers_) {
        sys_->remove_fb(fd_.get(), b.fb);
        sys_->unmap(b.map, b.dumb.size);
        sys_->destroy_dumb(fd_.get(), b.dumb.handle);
    }
    buffers_.clear();
}

KmsPresenter::~KmsPresenter() {
    release();
    console_.reset();  // text mode only once the previous picture is back on the CRTC
}

// Sets the connector's DPMS property to on or off; returns 0 or a negative errno.
int KmsPresenter::switch_connector(bool on) {
    return sys_->set_connector_property(fd_.get(), connector_id_, dpms_property_, on ? DRM_MODE_DPMS_ON : DRM_MODE_DPMS_OFF);
}

// The callback that take_lost_picture hands to the console when this VT is left: it lights a
// powered-off connector, then drops master so the other VT's owner can set its own mode.
void KmsPresenter::let_go() {
    if (powered_off_) switch_connector(true);  // the other VT's text must be seen
    sys_->drop_master(fd_.get());
}

bool KmsPresenter::take_lost_picture() {
    if (console_ && console_->poll([this] { let_go(); }) == Console::Switch::acquired) output_lost_ = true;
    // Once set, output_lost_ stays set until master is retaken and the picture restored, so each
    // call tries again.
    if (!output_lost_) return false;
    // The card may still be held for a moment by whoever had the other VT: tried again on
    // every frame until it is ours, said once.
    std::string held;
    if (const int r = sys_->set_master(fd_.get()); r < 0) {
        held = failure("is held by another program: cannot become its master again (" + error_text(r) + ")").what();
    } else if (powered_off_ && switch_connector(false) == 0) {
        // The screen is still off: the mode and our buffer wait for the wake.
    } else {
        // Switching off again failed or was never needed; a failure leaves the output lit.
        if (powered_off_) {
            powered_off_ = false;  // it stays lit: the frame loop shows black meanwhile
            core::log::warning("kms: " + path_ + ": cannot switch " + connector_name_ +
                               " off again after another VT; screen off shows a black picture");
        }
        try {
            restore_output();
        } catch (const std::runtime_error& e) {
            held = e.what();
        }
    }
    if (!held.empty()) {
        if (first_time(kLost)) core::log::warning("kms: " + held + "; frames wait for it");
        return false;
    }
    output_lost_ = false;
    return true;
}

void KmsPresenter::write_rows(int buffer, std::vector<drmModeClip>& clips) {
    // Converts each pending band of the frame into the buffer at the centring offset and records
    // the screen clip it covers, then marks the buffer written.
    SDL_Surface* f = frame_.get();
    const Source src{static_cast<const std::uint32_t*>(f->pixels), f->w, f->h, f->pitch / 4};
    const Buffer& b = buffers_[static_cast<std::size_t>(buffer)];
    // With oy 80, pitch 3200, ox 160 and 4 bytes a pixel, the picture starts 80 × 3200 + 640 =
    // 256640 bytes in.
    const Target dst{b.map + static_cast<std::size_t>(oy_) * b.dumb.pitch + static_cast<std::size_t>(ox_) * layout_.bytes,
                     static_cast<int>(b.dumb.pitch), layout_};
    for (const RowBand& band : damage_.pending(buffer)) {
        convert_rows(src, band.y0, band.y1, dst, rotation_);
        clips.push_back(band_clip(band, w_, h_, rotation_, ox_, oy_));
    }
    damage_.written(buffer);
}

void KmsPresenter::present(std::span<const RowBand> bands) {
    // Rows are recorded even while off or away, so everything changed meanwhile is written once
    // the output is back.
    damage_.add(bands);
    // The rows wait in damage_. An atomic driver refuses a flip on a CRTC that DPMS switched off.
    if (powered_off_ || !card_ours()) return;
    std::vector<drmModeClip> clips;
    // One buffer: write the rows into the buffer on screen, then send them with clips.
    if (!flipping()) {
        write_rows(0, clips);
        if (clips.empty()) return;
        // The rows are in the buffer; the next clip over them sends them.
        if (const int r = sys_->dirty_fb(fd_.get(), buffers_[0].fb, clips); r < 0 && first_time(kDirty)) {
            core::log::warning("kms: " + path_ + ": damage clips refused (" + error_text(r) + "); not said again");
        }
        return;
    }
    if (bands.empty() && !back_unshown()) return;  // the front buffer shows this frame already
    const int waited = finish_flip();
    // A negative answer is fatal; 0 means a timeout, and the frames go on.
    if (waited < 0) throw failure("waiting for a page flip: " + error_text(waited));
    // A late or lost event must not stop the frames: go on, and a flip still under way
    // answers EBUSY below.
    if (waited == 0 && first_time(kTimeout)) {
        core::log::warning("kms: " + path_ + ": a page flip took longer than " + std::to_string(kFlipTimeoutMs) +
                           " ms; frames go on without it (not said again)");
    }
    // The buffer not on screen: front 0 gives back 1.
    const int back = 1 - front_;
    if (damage_.pending(back).empty() && !back_unshown()) return;
    write_rows(back, clips);  // the buffer holds these rows now, whether or not the flip is taken
    // cookie_ + 1 tags this flip, so that only its event ends the next wait; cookie_ advances only
    // if the flip is taken.
    const int r = sys_->page_flip(fd_.get(), out_.crtc, buffers_[static_cast<std::size_t>(back)].fb, cookie_ + 1);
    if (r == 0) {
        ++cookie_;
        front_ = back;
        flip_ = Flip::pending;
        mended(kLost);
    } else if (r == -EBUSY) {
        flip_ = Flip::busy;  // the previous flip is still under way; this buffer goes next time
    } else if (r == -EACCES || r == -EPERM) {
        flip_ = Flip::unshown;
        if (first_time(kLost)) {  // another master has the card (a VT switch); restore_output() takes it back
            core::log::warning("kms: " + path_ + " is held by another program; frames wait for it");
        }
    } else {
        throw failure("page flip failed: " + error_text(r));
    }
}

void KmsPresenter::set_output_power(bool on) {
    if (on) {
        if (!powered_off_) return;
        powered_off_ = false;
        // Away on another VT, powered_off_ is already clear, so take_lost_picture restores without
        // switching off.
        if (!card_ours()) return;  // the mode is set again once the card is ours
        if (const int r = switch_connector(true); r < 0) {
            core::log::warning("kms: " + path_ + ": cannot switch " + connector_name_ + " on through DPMS (" +
                               error_text(r) + "); setting the mode again");
        }
        try {
            restore_output();
        } catch (const std::runtime_error& e) {
            output_lost_ = true;  // take_lost_picture() tries again on every frame
            if (first_time(kLost)) core::log::warning(std::string("kms: ") + e.what() + "; frames wait for it");
        }
        return;
    }
    if (powered_off_) return;
    // Without DPMS, powered_off_ stays false and frames go on being shown.
    if (dpms_property_ == 0) {
        if (first_time(kPower)) core::log::info("kms: " + connector_name_ + " has no DPMS property; screen off shows a black picture");
        return;
    }
    // Away on another VT, only powered_off_ is set; take_lost_picture switches the connector off
    // on the return.
    if (card_ours()) {  // otherwise switched off once the card is ours again
        // A flip still under way is waited out before the output goes dark.
        finish_flip();
        if (const int r = switch_connector(false); r < 0) {
            if (first_time(kPowerFailed)) {
                core::log::warning("kms: " + path_ + ": cannot switch " + connector_name_ + " off through DPMS (" +
                                   error_text(r) + "); screen off shows a black picture");
            }
            return;
        }
    }
    powered_off_ = true;
    if (first_time(kPower)) core::log::info("kms: screen off switches " + connector_name_ + " off (DPMS)");
}

std::unique_ptr<Presenter> open_kms(const std::string& card, int rotation, int w, int h) {
    // Builds the presenter on the real card calls, with a DeviceSystem for the console.
    return std::make_unique<KmsPresenter>(card, rotation, w, h, std::make_shared<KmsSystem>(),
                                          std::make_shared<DeviceSystem>());
}

}  // namespace ts::display
