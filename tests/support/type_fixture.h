// A started type system at 16000 samples per second, with captured messages.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "digiio_rtaudio.h"
#include "engine_fixture.h"
#include "ruru_absyn.h"
#include "ruru_env.h"
#include "ruru_vm.h"

class TypeSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_prev_rate = Digitalio::m_sampling_rate;
        Digitalio::m_sampling_rate = 16000;
        env = type_engine_init(&vm);
        ASSERT_NE(env, nullptr);
        LogCapture::text().clear();
    }

    void TearDown() override
    {
        while (env->contexts.size() > 0) type_engine_unload_context(env);
        type_engine_shutdown(env);
        Digitalio::m_sampling_rate = m_prev_rate;
        EXPECT_EQ(rr_type_records_alive(), 0u) << "type-system records outlived the shut-down";
    }

    std::string log() const { return LogCapture::text(); }

    // A dotted path as the parser would build it.
    static a_Id_List path(const std::string& text, int line = 3)
    {
        t_RRUINT depth = 0;
        a_Id_List p = str2list(text, depth);
        for (a_Id_List q = p; q; q = q->next) q->linepos = line;
        return p;
    }

    // Commits or rolls back the global additions and unloads the file's
    // context, as the compiler driver does.
    void finish(bool ok)
    {
        if (ok) {
            env->global()->commit();
        } else {
            env->context->has_error = true;
            env->global()->rollback();
        }
        type_engine_unload_context(env);
    }

    Ruru_Type* find_type(const std::string& text)
    {
        a_Id_List p = path(text);
        Ruru_Type* t = type_engine_find_type(env, p);
        delete_id_list(p);
        return t;
    }

    LogCapture capture;
    Ruru_VM vm;
    Ruru_Env* env = nullptr;
    t_RRUINT m_prev_rate = 0;
};
