// The application's audio layer: the platform device behind the engine.
#pragma once

typedef void (*TQALL_Callback)(float* buffer, unsigned frames, void* user);

class TQALL {
public:
    static bool init(double srate, unsigned frames, unsigned channels);
    static bool start(TQALL_Callback callback, void* user);
    static void stop();
};
