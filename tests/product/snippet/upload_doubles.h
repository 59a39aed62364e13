// Stand-ins for the snippet upload tests: the product handler with frames
// scripted instead of read from engine objects, and an upload delegate that
// counts what it heard and on which thread.
#pragma once

#include <thread>

#include "PSLSnippetCodec.h"
#include "PSLSnippetHandler.h"
#include "TarvoVCRUploader.h"

class ScriptedFrames : public PSLSnippetHandler
{
public:
    bool ruruObjectToFrame(Ruru_Object*, uint8_t* frame) override
    {
        psl_snippet::FrameValues v;
        v.timeOffset = 0.5 * ++m_count;
        v.breath = 0.25;
        v.pitch = 60.0 + m_count;
        psl_snippet::encode_frame(v, frame);
        return true;
    }

private:
    int m_count = 0;
};

struct Delegate : TarvoVCRUploaderDelegate {
    void uploadSucceeded() override { record(succeeded); }
    void uploadFailed() override { record(failed); }
    void record(int& count)
    {
        count++;
        onMainThread = std::this_thread::get_id() == mainThread;
    }
    int succeeded = 0, failed = 0;
    bool onMainThread = false;
    std::thread::id mainThread = std::this_thread::get_id();
};
