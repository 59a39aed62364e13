// The backend-neutral audio device's shared parts: the render-thread mark
// and the notification thread that hands session events to the listener.
#include "audio_device.h"

namespace platform {
namespace {
thread_local int t_render_depth = 0;
}

AudioRenderScope::AudioRenderScope() { ++t_render_depth; }
AudioRenderScope::~AudioRenderScope() { --t_render_depth; }
bool on_audio_render_thread() { return t_render_depth > 0; }

AudioDevice::~AudioDevice() { stop_notifier(); }

void AudioDevice::set_event_listener(AudioEventFn listener, void* user)
{
    std::lock_guard<std::mutex> lock(notify_mutex_);
    listener_ = listener;
    listener_user_ = user;
}

void AudioDevice::post_event(AudioEvent event)
{
    std::lock_guard<std::mutex> lock(notify_mutex_);
    if (notifier_quit_) return;
    if (!notifier_.joinable()) notifier_ = std::thread([this] { notifier_loop(); });
    pending_.push_back(event);
    notify_cv_.notify_one();
}

void AudioDevice::stop_notifier()
{
    {
        std::lock_guard<std::mutex> lock(notify_mutex_);
        notifier_quit_ = true;
        notify_cv_.notify_one();
    }
    if (notifier_.joinable() && notifier_.get_id() != std::this_thread::get_id()) notifier_.join();
    else if (notifier_.joinable()) notifier_.detach();
}

void AudioDevice::notifier_loop()
{
    std::unique_lock<std::mutex> lock(notify_mutex_);
    for (;;) {
        notify_cv_.wait(lock, [this] { return notifier_quit_ || !pending_.empty(); });
        // An event posted before the stop still reaches the listener: the
        // last one (why the device stopped) often comes just before it.
        if (pending_.empty()) return;
        AudioEvent event = pending_.front();
        pending_.pop_front();
        AudioEventFn listener = listener_;
        void* user = listener_user_;
        lock.unlock();
        if (listener) listener(event, user);
        lock.lock();
    }
}

} // namespace platform
