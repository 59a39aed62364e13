// The file-driven audio device: WAV or silent input, WAV or no output,
// paced in real time or as fast as possible on its own thread.
#include "audio_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

// Only stores the settings; the files are opened by the first start.
FileAudioDevice::FileAudioDevice(FileAudioSettings settings) : settings_(std::move(settings)) {}

FileAudioDevice::~FileAudioDevice()
{
    stop();
    if (thread_.joinable()) thread_.join(); // stopped from its own render call earlier
    // Comes after the render thread has ended, since run() can post output_stopped, and while the
    // members still exist, since the listener may ask for problem() or route().
    stop_notifier();
    writer_.close();
}

std::string FileAudioDevice::route() const
{
    std::lock_guard<std::mutex> lock(route_mutex_);
    return settings_.route;
}

void FileAudioDevice::change_route(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(route_mutex_);
        settings_.route = name;
    }
    // Posted after the new name is stored, so a listener that calls route() on this event does not
    // get the old one.
    post_event(AudioEvent::devices_changed);
}

void FileAudioDevice::interrupt(bool begin)
{
    post_event(begin ? AudioEvent::interruption_began : AudioEvent::interruption_ended);
}

std::string FileAudioDevice::problem() const
{
    std::lock_guard<std::mutex> lock(route_mutex_);
    return problem_;
}

std::string FileAudioDevice::describe() const
{
    std::string in = settings_.input_path.empty() ? "silence" : "'" + settings_.input_path + "'";
    std::string out = settings_.output_path.empty() ? "discarded" : "'" + settings_.output_path + "'";
    // block_ holds samples, not frames: 512 samples on 2 channels print as 256 frames. Before the
    // first start it is empty and prints 0; channels is then the default 1, and start refuses 0,
    // so the division holds.
    return "file device: input " + in + ", output " + out + ", " + std::to_string(block_.size() / config_.channels) +
           " frames per block, " + (settings_.pace == AudioPace::fast ? "fast" : "real time");
}

bool FileAudioDevice::open_files(const AudioDeviceConfig& config, std::string& error)
{
    // The files are opened once and stay open across stop and start, so a restart reads and writes
    // on from where the last run ended. That needs an unchanged format.
    if (files_open_) {
        if (config.sample_rate != config_.sample_rate || config.channels != config_.channels) {
            error = "the file device keeps the format of its first start";
            return false;
        }
        return true;
    }
    const unsigned rate = unsigned(std::lround(config.sample_rate));
    if (!settings_.input_path.empty()) {
        if (!reader_.open(settings_.input_path, error)) return false;
        if (reader_.sample_rate() != rate) {
            error = "input '" + settings_.input_path + "' has " + std::to_string(reader_.sample_rate()) +
                    " Hz, the device runs at " + std::to_string(rate) + " Hz";
            // Closed again so that a failed start leaves no half-open state and a later one begins
            // anew.
            reader_.close();
            return false;
        }
    }
    if (!settings_.output_path.empty() &&
        !writer_.open(settings_.output_path, rate, config.channels, settings_.output_format, error)) {
        reader_.close();
        return false;
    }
    // 2.5 seconds at 16000 Hz give 40000 frames. A length set here wins over the input's own,
    // cutting it short or padding it with silence.
    if (settings_.seconds > 0)
        total_frames_ = uint64_t(std::llround(settings_.seconds * config.sample_rate));
    else
        total_frames_ = reader_.is_open() ? reader_.frames() : 0;
    // Set only once both files are open; the check above compares later starts with this format.
    config_ = config;
    files_open_ = true;
    return true;
}

bool FileAudioDevice::start(const AudioDeviceConfig& config, AudioRenderFn render, void* user, std::string& error)
{
    // run() does not clear running_ when it reaches its end, so a finished device must be stopped
    // before it can start again.
    if (running()) {
        error = "the file device is already running";
        return false;
    }
    if (thread_.joinable()) thread_.join(); // ended on its own, or stopped from inside a render call
    // Written as !(rate > 0) so that NaN is refused too.
    if (!render || config.channels == 0 || !(config.sample_rate > 0)) {
        error = "invalid file device configuration";
        return false;
    }
    if (!open_files(config, error)) return false;

    const unsigned long block = settings_.block_frames ? settings_.block_frames : config.block_frames;
    // At least one frame: with an empty block the loop in run() would never advance.
    block_.assign(std::max<unsigned long>(block, 1) * config.channels, 0.0f);
    if (reader_.is_open()) file_frame_.assign(std::max<unsigned long>(block, 1) * reader_.channels(), 0.0f);
    render_ = render;
    user_ = user;
    quit_.store(false);
    // frames_done_ counts over all starts, so restarting a finite run that is already complete
    // reports finished at once.
    finished_.store(total_frames_ != 0 && frames_done_.load() >= total_frames_);
    // Set before the thread exists; afterwards, it could overwrite the false stored by a stop from
    // the first render call.
    running_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { run(); });
    return true;
}

void FileAudioDevice::stop()
{
    quit_.store(true, std::memory_order_release);
    if (on_audio_render_thread()) { // joining here would wait for ourselves
        running_.store(false, std::memory_order_release);
        return;
    }
    {
        // quit_ is set outside this mutex. Taking it here means run() either sees quit_ before it
        // waits or is already waiting when the notify comes; otherwise the wake-up could be lost
        // and the stop delayed until the block's deadline.
        std::lock_guard<std::mutex> lock(wake_mutex_);
        wake_cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    running_.store(false, std::memory_order_release);
    // Only after the join, because the render thread uses writer_ without a lock.
    writer_.flush();
}

void FileAudioDevice::read_input(float* out, size_t frames)
{
    const unsigned ch = config_.channels;
    size_t got = 0;
    if (reader_.is_open()) {
        const unsigned file_ch = reader_.channels();
        if (file_ch == ch) {
            got = reader_.read(out, frames);
        } else {
            got = reader_.read(file_frame_.data(), frames);
            // With a stereo file on a 4-channel device, frame 3 takes file samples 6 and 7 and two
            // zeros. On a mono device only the file's first channel is heard.
            for (size_t f = 0; f < got; ++f)
                for (unsigned c = 0; c < ch; ++c)
                    out[f * ch + c] = file_ch == 1 ? file_frame_[f] : c < file_ch ? file_frame_[f * file_ch + c] : 0.0f;
        }
    }
    // Past the end of the input got drops to 0 and the whole block is silence, which lets a run
    // outlast its file.
    std::fill(out + got * ch, out + frames * ch, 0.0f);
}

void FileAudioDevice::run()
{
    // Covers the whole thread, so a stop() from inside render_ returns without joining itself.
    AudioRenderScope scope;
    using clock = std::chrono::steady_clock;
    const auto began = clock::now();
    const unsigned ch = config_.channels;
    const size_t block = block_.size() / ch;
    // Frames since this start, unlike frames_done_, because the deadlines count from began.
    uint64_t paced = 0;
    // The header is brought up to date about once a second, so that a
    // process killed without a chance to close still leaves a readable file.
    constexpr auto header_period = std::chrono::seconds(1);
    auto header_due = began + header_period;
    while (!quit_.load(std::memory_order_acquire)) {
        size_t n = block;
        if (total_frames_) {
            const uint64_t left = total_frames_ - frames_done_.load(std::memory_order_relaxed);
            if (left == 0) {
                finished_.store(true, std::memory_order_release);
                break;
            }
            // The last block may be short: 1000 frames in blocks of 256 come as 256, 256, 256 and
            // 232.
            n = size_t(std::min<uint64_t>(n, left));
        }
        read_input(block_.data(), n);
        render_(block_.data(), n, user_);
        if (writer_.is_open() && !writer_.write(block_.data(), n)) {
            // The output cannot take more (a full disk, the format's limit):
            // the run ends here and the listener learns why.
            {
                // The reason is stored before the event is posted, so the listener finds it in
                // problem(). The block that failed is not added to frames_done_.
                std::lock_guard<std::mutex> lock(route_mutex_);
                problem_ = "file device: " + writer_.error() + "; output stopped after " +
                           std::to_string(writer_.frames_written()) + " frames";
            }
            post_event(AudioEvent::output_stopped);
            finished_.store(true, std::memory_order_release);
            break;
        }
        frames_done_.fetch_add(n, std::memory_order_release);
        paced += n;
        if (writer_.is_open() && clock::now() >= header_due) {
            writer_.flush();
            header_due = clock::now() + header_period;
        }
        if (settings_.pace == AudioPace::realtime) {
            // Deadlines are measured from the start, not from the previous block, so delays do not
            // add up: at 16000 Hz the fourth block of 256 is due at 1024 / 16000 = 64 ms. A late
            // block waits not at all, and the run catches up.
            const auto due = began + std::chrono::duration_cast<clock::duration>(
                                         std::chrono::duration<double>(double(paced) / config_.sample_rate));
            std::unique_lock<std::mutex> lock(wake_mutex_);
            wake_cv_.wait_until(lock, due, [this] { return quit_.load(std::memory_order_acquire); });
        }
    }
    // A finished run may wait long for its stop(), so the file is brought up to date now.
    if (finished()) writer_.flush();
}

} // namespace platform
