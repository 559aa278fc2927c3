#include "platform/sdl/pulse_sound.h"

#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/sdl/sound_clip.h"

namespace ui::sdl {
namespace {

// The sink may mix this far ahead of what is heard. Nothing the server has
// mixed is ever rewritten: not every server can take it back (PipeWire
// cannot; PulseAudio's monitor of a sink shows it anyway), so a cut-off and
// a start from silence both go just beyond the mixed part. The smaller this
// is, the sooner a cue is heard; the larger, the more seldom the server
// wakes while a cue sounds.
constexpr pa_usec_t kSinkUsec = 10 * PA_USEC_PER_MSEC;
// The server asks for more data only after this much has played, so while
// a cue sounds the game hardly hears from it.
constexpr pa_usec_t kRequestUsec = 100 * PA_USEC_PER_MSEC;
// While nothing sounds the stream asks for a long latency instead, so the
// sink (unless another program wants it faster) wakes about once a second.
constexpr pa_usec_t kIdleSinkUsec = 1000 * PA_USEC_PER_MSEC;
// Time for a write to reach the server, on top of the mixed part.
constexpr pa_usec_t kAheadUsec = 3 * PA_USEC_PER_MSEC;
// The stream corks once the server has taken the last cue's last frame: it
// looks this long after that frame is due, and again as long after what the
// server still held then is due.
constexpr pa_usec_t kIdleCheckUsec = 150 * PA_USEC_PER_MSEC;
// Without a server, a cue tries to reach one again, at most this often.
constexpr pa_usec_t kRetryUsec = 500 * PA_USEC_PER_MSEC;
// A cue held while the connection comes up still plays if it is this fresh.
constexpr pa_usec_t kFreshUsec = 250 * PA_USEC_PER_MSEC;

}  // namespace

struct PulseSound::Impl {
  explicit Impl(std::string program_dir) : dir(std::move(program_dir)) {}

  // --- set-up, on the event thread ---
  void start();
  void stop();

  // --- the sound thread (libpulse's mainloop thread, lock held) ---
  static void first_cb(pa_mainloop_api*, void* self);
  static void teardown_cb(pa_mainloop_api*, void* self);
  static void context_state_cb(pa_context* c, void* self);
  static void server_info_cb(pa_context* c, const pa_server_info* info, void* self);
  static void stream_state_cb(pa_stream* s, void* self);
  static void wake_cb(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self);
  static void timing_cb(pa_stream* s, int success, void* self);
  static void idle_timer_cb(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
  static void idle_timing_cb(pa_stream* s, int success, void* self);
  void connect();
  void lost();
  void release();
  void open_stream(const pa_server_info& info);
  void play_now(Cue cue);
  void arm_idle_check(pa_usec_t after);
  void take_request();
  void write_from(std::int64_t frame, std::int64_t lead_in);
  void learn_latency(const pa_timing_info* t);
  pa_buffer_attr buffer_attr(pa_usec_t sink_usec) const;
  void cork(bool on);
  std::int64_t frames(pa_usec_t usec) const {
    return static_cast<std::int64_t>(usec * static_cast<std::uint64_t>(format.rate) /
                                     PA_USEC_PER_SEC);
  }
  std::int64_t end() const { return start_frame + static_cast<std::int64_t>(current.size()); }
  void settle(bool ok);

  std::string dir;
  pa_threaded_mainloop* loop = nullptr;
  pa_mainloop_api* api = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_io_event* wake_event = nullptr;
  pa_operation* timing_op = nullptr;
  pa_operation* idle_op = nullptr;
  pa_time_event* idle_timer = nullptr;
  int wake_fd[2] = {-1, -1};
  bool closing = false;
  // Sound thread only: the connection's course. A lost connection is
  // released on a later turn of the loop, not inside libpulse's callback.
  bool connecting = false;
  bool streaming = false;  // the stream takes cues
  bool releasing = false;
  pa_usec_t tried_at = 0;
  std::optional<Cue> held;  // a cue waiting for the connection
  pa_usec_t held_at = 0;

  // How the connection went, for wait_ready().
  std::mutex status_mu;
  std::condition_variable status_cv;
  enum class Status { connecting, ready, failed } status = Status::connecting;
  bool cancelled = false;

  // The event thread leaves the latest cue here and wakes the sound thread.
  std::mutex box_mu;
  std::optional<Cue> box;

  // Sound thread only. The stream is mono at the server's rate; positions
  // are frames from the stream's start, and `current` is what was written
  // last, from `start_frame` on.
  PcmFormat format{44100, 1};
  bool corked = true;
  std::int64_t mixed_ahead = 0;  // the sink's latency in frames, as last told
  Pcm current;
  std::int64_t start_frame = 0;
  std::optional<Pcm> incoming;   // read, waiting for its place
  bool pending = false;          // a play is waiting (incoming may be empty)
  pa_usec_t asked_at = 0;        // when the pending timing update was sent
  std::int64_t idle_taken = -1;  // what the server had taken at the last idle check
};

void PulseSound::Impl::start() {
  if (::pipe2(wake_fd, O_NONBLOCK | O_CLOEXEC) != 0) return settle(false);
  loop = pa_threaded_mainloop_new();
  if (!loop) return settle(false);
  api = pa_threaded_mainloop_get_api(loop);
  if (pa_threaded_mainloop_start(loop) < 0) {
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    return settle(false);
  }
  // Connecting reads config files and a socket: done on the sound thread.
  pa_threaded_mainloop_lock(loop);
  pa_mainloop_api_once(api, &Impl::first_cb, this);
  pa_threaded_mainloop_unlock(loop);
}

void PulseSound::Impl::first_cb(pa_mainloop_api*, void* self) {
  auto* me = static_cast<Impl*>(self);
  if (me->closing) return;
  me->wake_event = me->api->io_new(me->api, me->wake_fd[0], PA_IO_EVENT_INPUT, &Impl::wake_cb, me);
  if (!me->wake_event) return me->settle(false);
  me->connect();
}

void PulseSound::Impl::stop() {
  if (loop) {
    pa_threaded_mainloop_lock(loop);
    closing = true;
    release();
    if (wake_event) api->io_free(wake_event);
    wake_event = nullptr;
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
  }
  for (int& fd : wake_fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// Only the first connection's outcome is told: later ones come and go
// unseen by the caller.
void PulseSound::Impl::settle(bool ok) {
  {
    std::lock_guard<std::mutex> lock(status_mu);
    if (status != Status::connecting) return;
    status = ok ? Status::ready : Status::failed;
  }
  status_cv.notify_all();
}

// Frees the stream and the context; the next cue connects afresh.
void PulseSound::Impl::release() {
  for (pa_operation** op : {&timing_op, &idle_op}) {
    if (*op) {
      pa_operation_cancel(*op);
      pa_operation_unref(*op);
      *op = nullptr;
    }
  }
  if (idle_timer) api->time_free(idle_timer);
  idle_timer = nullptr;
  if (stream) {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
  }
  if (context) {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }
  connecting = streaming = pending = false;
  corked = true;
  current.clear();
  start_frame = 0;
  incoming.reset();
  idle_taken = -1;
}

// The server went away or never answered.
void PulseSound::Impl::lost() {
  settle(false);
  held.reset();
  streaming = connecting = false;
  if (releasing || closing) return;
  releasing = true;
  pa_mainloop_api_once(api, &Impl::teardown_cb, this);
}

void PulseSound::Impl::teardown_cb(pa_mainloop_api*, void* self) {
  auto* me = static_cast<Impl*>(self);
  me->releasing = false;
  if (!me->closing) me->release();
}

void PulseSound::Impl::connect() {
  release();
  connecting = true;
  tried_at = pa_rtclock_now();
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Quarnel");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "quarnel");
  context = pa_context_new_with_proplist(api, "Quarnel", props);
  pa_proplist_free(props);
  if (!context) return lost();
  pa_context_set_state_callback(context, &Impl::context_state_cb, this);
  // No autospawn: without a running server the game falls back or is silent.
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) lost();
}

void PulseSound::Impl::context_state_cb(pa_context* c, void* self) {
  auto* me = static_cast<Impl*>(self);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
      if (pa_operation* op = pa_context_get_server_info(c, &Impl::server_info_cb, me)) {
        pa_operation_unref(op);
      } else {
        me->lost();
      }
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: me->lost(); break;
    default: break;
  }
}

void PulseSound::Impl::server_info_cb(pa_context*, const pa_server_info* info, void* self) {
  auto* me = static_cast<Impl*>(self);
  if (!info) return me->lost();
  me->open_stream(*info);
}

void PulseSound::Impl::open_stream(const pa_server_info& info) {
  // The server's own rate, so it need not resample while mixing.
  if (info.sample_spec.rate >= 8000 && info.sample_spec.rate <= 384000)
    format.rate = static_cast<int>(info.sample_spec.rate);

  pa_sample_spec sample{};
  sample.format = PA_SAMPLE_S16NE;
  sample.rate = static_cast<std::uint32_t>(format.rate);
  sample.channels = 1;
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
  stream = pa_stream_new_with_proplist(context, "cues", &sample, nullptr, props);
  pa_proplist_free(props);
  if (!stream) return lost();
  pa_stream_set_state_callback(stream, &Impl::stream_state_cb, this);

  mixed_ahead = frames(kSinkUsec);
  const pa_buffer_attr attr = buffer_attr(kIdleSinkUsec);
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
  if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0) lost();
}

pa_buffer_attr PulseSound::Impl::buffer_attr(pa_usec_t sink_usec) const {
  const pa_sample_spec sample{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(format.rate), 1};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // With ADJUST_LATENCY the sink gets (tlength - 2 minreq) / 2.
  attr.tlength =
      static_cast<std::uint32_t>(pa_usec_to_bytes(2 * (sink_usec + kRequestUsec), &sample));
  attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestUsec, &sample));
  attr.prebuf = static_cast<std::uint32_t>(pa_frame_size(&sample));  // start with the first frame
  attr.fragsize = static_cast<std::uint32_t>(-1);
  return attr;
}

// Corked, the stream only asks for a long latency; before it plays again it
// asks for a short one. The server takes the requests in order.
void PulseSound::Impl::cork(bool on) {
  const pa_buffer_attr attr = buffer_attr(on ? kIdleSinkUsec : kSinkUsec);
  if (!on) {
    if (pa_operation* op = pa_stream_set_buffer_attr(stream, &attr, nullptr, nullptr))
      pa_operation_unref(op);
  }
  if (pa_operation* op = pa_stream_cork(stream, on ? 1 : 0, nullptr, nullptr))
    pa_operation_unref(op);
  if (on) {
    if (pa_operation* op = pa_stream_set_buffer_attr(stream, &attr, nullptr, nullptr))
      pa_operation_unref(op);
  }
  corked = on;
}

void PulseSound::Impl::stream_state_cb(pa_stream* s, void* self) {
  auto* me = static_cast<Impl*>(self);
  switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY: {
      me->connecting = false;
      me->streaming = true;
      me->settle(true);
      std::optional<Cue> cue;
      cue.swap(me->held);
      if (cue && pa_rtclock_now() - me->held_at <= kFreshUsec) me->play_now(*cue);
      break;
    }
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: me->lost(); break;
    default: break;
  }
}

void PulseSound::Impl::wake_cb(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t,
                               void* self) {
  char drain[64];
  while (::read(fd, drain, sizeof drain) > 0) {
  }
  static_cast<Impl*>(self)->take_request();
}

void PulseSound::Impl::take_request() {
  std::optional<Cue> cue;
  {
    std::lock_guard<std::mutex> lock(box_mu);
    cue.swap(box);
  }
  if (!cue) return;
  if (streaming) return play_now(*cue);
  // No server yet, or it went away: the cue waits while one is sought.
  const pa_usec_t now = pa_rtclock_now();
  if (!connecting && !releasing && now - tried_at >= kRetryUsec) connect();
  if (!connecting) return;
  held = cue;
  held_at = now;
}

void PulseSound::Impl::play_now(Cue cue) {
  incoming = load_cue(cue_path(dir, cue), format);
  forget_thread_errors();
  pending = true;
  // From silence the new cue goes beyond what the sink has mixed already.
  if (corked) return write_from(end(), mixed_ahead + frames(kAheadUsec));
  // Where the sounding cue is heard now decides where the new one goes.
  if (timing_op) return;  // the answer on its way serves this play too
  asked_at = pa_rtclock_now();
  timing_op = pa_stream_update_timing_info(stream, &Impl::timing_cb, this);
  if (!timing_op) write_from(end(), 0);
}

void PulseSound::Impl::learn_latency(const pa_timing_info* t) {
  if (t && t->configured_sink_usec > 0) mixed_ahead = frames(t->configured_sink_usec);
}

void PulseSound::Impl::timing_cb(pa_stream* s, int success, void* self) {
  auto* me = static_cast<Impl*>(self);
  if (me->timing_op) {
    pa_operation_unref(me->timing_op);
    me->timing_op = nullptr;
  }
  if (!me->pending) return;
  const pa_timing_info* t = success ? pa_stream_get_timing_info(s) : nullptr;
  me->learn_latency(t);
  if (me->corked) return me->write_from(me->end(), me->mixed_ahead + me->frames(kAheadUsec));
  if (!t || t->read_index_corrupt) return me->write_from(me->end(), 0);
  // The frame being heard: what the server has taken, less what its sink
  // still holds, plus the time since we asked (a little ahead, never behind).
  // The sink has mixed at most its latency beyond that. Run dry, it mixes
  // silence and takes nothing, and the new cue goes after that silence.
  const std::int64_t taken = t->read_index / 2;
  const std::int64_t since = me->frames(pa_rtclock_now() - me->asked_at);
  const std::int64_t heard = taken - me->frames(t->sink_usec) + since;
  const std::int64_t ahead = me->frames(kAheadUsec);
  const std::int64_t at = t->playing ? std::max(taken, heard + me->mixed_ahead) + ahead
                                     : taken + me->mixed_ahead + ahead;
  // Past the end of what sounds, the gap is silence.
  if (at >= me->end()) return me->write_from(me->end(), at - me->end());
  me->write_from(at, 0);
}

// Replaces everything from `frame` on with the sounding cue faded out and the
// incoming one (if its file could be read) after `lead_in` frames of silence.
void PulseSound::Impl::write_from(std::int64_t frame, std::int64_t lead_in) {
  pending = false;
  const std::int64_t old_end = end();
  frame = std::clamp(frame, start_frame, old_end);
  Pcm next;
  if (incoming && !incoming->empty()) {
    next.assign(static_cast<std::size_t>(lead_in), 0);
    next.insert(next.end(), incoming->begin(), incoming->end());
  }
  incoming.reset();
  Pcm out = splice(current, static_cast<std::size_t>(frame - start_frame), next, 1,
                   fade_frames(format.rate));
  // The server keeps what lies beyond a write, so the old cue's rest is
  // overwritten with silence.
  if (frame + static_cast<std::int64_t>(out.size()) < old_end)
    out.resize(static_cast<std::size_t>(old_end - frame), 0);
  if (out.empty()) return;
  if (pa_stream_write(stream, out.data(), out.size() * 2, nullptr, frame * 2, PA_SEEK_ABSOLUTE) < 0)
    return;
  current = std::move(out);
  start_frame = frame;
  // The last frame is heard once the sink has played what it holds before it.
  const std::int64_t beyond = end() - frame + mixed_ahead;
  if (corked) cork(false);
  arm_idle_check(static_cast<pa_usec_t>(beyond) * PA_USEC_PER_SEC /
                     static_cast<pa_usec_t>(format.rate) +
                 kIdleCheckUsec);
}

void PulseSound::Impl::arm_idle_check(pa_usec_t after) {
  idle_taken = -1;
  const pa_usec_t at = pa_rtclock_now() + after;
  if (idle_timer) {
    pa_context_rttime_restart(context, idle_timer, at);
  } else {
    idle_timer = pa_context_rttime_new(context, at, &Impl::idle_timer_cb, this);
  }
}

// The server has taken everything written: cork, so an idle stream costs it
// nothing. Not every server says when it runs dry, so the stream asks.
void PulseSound::Impl::idle_timer_cb(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                     void* self) {
  auto* me = static_cast<Impl*>(self);
  if (me->corked || me->pending || me->idle_op || !me->streaming) return;
  me->idle_op = pa_stream_update_timing_info(me->stream, &Impl::idle_timing_cb, me);
  if (!me->idle_op) me->cork(true);
}

void PulseSound::Impl::idle_timing_cb(pa_stream* s, int success, void* self) {
  auto* me = static_cast<Impl*>(self);
  if (me->idle_op) {
    pa_operation_unref(me->idle_op);
    me->idle_op = nullptr;
  }
  if (me->corked || me->pending) return;
  const pa_timing_info* t = success ? pa_stream_get_timing_info(s) : nullptr;
  const std::int64_t taken = t && !t->read_index_corrupt ? t->read_index / 2 : me->end();
  // A server that takes nothing more will not play the rest either.
  if (taken >= me->end() || taken == me->idle_taken) return me->cork(true);
  const std::int64_t left = me->end() - taken;
  me->arm_idle_check(static_cast<pa_usec_t>(left) * PA_USEC_PER_SEC /
                         static_cast<pa_usec_t>(me->format.rate) +
                     kIdleCheckUsec);
  me->idle_taken = taken;
}

PulseSound::PulseSound(std::string program_dir)
    : impl_(std::make_unique<Impl>(std::move(program_dir))) {
  impl_->start();
}

PulseSound::~PulseSound() { impl_->stop(); }

void PulseSound::play(Cue cue) {
  if (impl_->wake_fd[1] < 0) return;
  {
    std::lock_guard<std::mutex> lock(impl_->box_mu);
    impl_->box = cue;
  }
  // A full pipe already holds a wake-up; the sound thread takes the latest cue.
  const char one = 1;
  [[maybe_unused]] const ssize_t n = ::write(impl_->wake_fd[1], &one, 1);
}

bool PulseSound::wait_ready() {
  std::unique_lock<std::mutex> lock(impl_->status_mu);
  impl_->status_cv.wait(
      lock, [&] { return impl_->cancelled || impl_->status != Impl::Status::connecting; });
  return !impl_->cancelled && impl_->status == Impl::Status::ready;
}

void PulseSound::cancel() {
  {
    std::lock_guard<std::mutex> lock(impl_->status_mu);
    impl_->cancelled = true;
  }
  impl_->status_cv.notify_all();
}

}  // namespace ui::sdl
