// The one place an engine is assembled: hook installation, machine and
// compiler start-up in their order, and the teardown that mirrors it.
#include "ruru_engine_build.h"

#include "TQALL.h"
#include "digiio_rtaudio.h"
#include "ruru_builtin_modules.h"
#include "ruru_lang.h"
#include "ruru_parse.h"
#include "ruru_vm.h"

// The late-bound hooks: each lets a lower layer call up into a higher one.
// Installed here, before anything starts:
//  - g_base_class_inits (rr_install_base_classes): the language classes'
//    native parts, which the compiler's type system imports;
//  - the application's module rows (ruru_set_app_modules), which
//    load_internal_modules loads right after the built-in libraries;
//  - the exit hook (ruru_set_exit_hook): where a kill message or a failed
//    allocation ends the engine;
//  - g_all_detach: what the machine runs to close files on a detach request;
//  - the audio layer's setup logger (TQALL::setSetupLogger).
// Installed by the start-up step that defines their target, listed here so
// that the set is complete:
//  - g_object_ctor, g_object_toString, g_get_blob_proxy, g_set_blob_time
//    and g_root_ugen_ctor: set as the Object, UAna and dac/adc classes load,
//    before the machine makes its roots, and cleared as the compiler shuts
//    down; a library that failed to load leaves its hooks unset;
//  - g_otf_compile (the on-the-fly receiver's compile) and g_import_checks
//    (the checker that imported code passes through): set by
//    Ruru_Compiler::initialize;
//  - the Machine library's receiver (machine_init with otf_process_msg),
//    the `loaded` step of its module row;
//  - g_compiler: the shell's compiler, set by Ruru_Engine_Compiler.
void ruru_install_engine_hooks(std::vector<Ruru_Module_Row> app_modules, const Ruru_Host_Hooks& hooks)
{
    rr_install_base_classes();
    ruru_set_app_modules(std::move(app_modules));
    ruru_set_exit_hook(hooks.on_exit);
    g_all_detach = hooks.detach_all;
    TQALL::setSetupLogger(hooks.audio_setup_line);
}

Ruru_Engine::Ruru_Engine(Ruru_Host_Compiler* compiler) : m_compiler(compiler ? compiler : &m_own) {}

Ruru_Engine::~Ruru_Engine()
{
    teardown();
    if (m_host_hooks) {
        ruru_set_exit_hook(nullptr);
        g_all_detach = nullptr;
        TQALL::setSetupLogger(nullptr);
    }
}

bool Ruru_Engine::build(const Ruru_Host_Settings& s, std::vector<Ruru_Module_Row> app_modules,
                        const Ruru_Host_Hooks& hooks)
{
    ruru_install_engine_hooks(std::move(app_modules), hooks);
    m_host_hooks = true;
    m_vm = new Ruru_VM;
    g_vm = m_vm;
    if (!m_vm->initialize(s.audio, s.halt, s.srate, s.buffer_size, s.num_buffers, s.dac, s.adc, s.out_channels,
                          s.in_channels, s.block, static_cast<t_RRUINT>(s.adaptive))) {
        m_error = m_vm->last_error();
        return false;
    }
    if (!start_compiler(s)) return false;
    if (!m_vm->initialize_synthesis()) {
        m_error = m_vm->last_error();
        return false;
    }
    return true;
}

bool Ruru_Engine::build_compiler(const Ruru_Host_Settings& s, std::vector<Ruru_Module_Row> app_modules)
{
    ruru_install_engine_hooks(std::move(app_modules), {});
    m_host_hooks = true;
    Digitalio::m_sampling_rate = s.srate;
    m_vm = new Ruru_VM;
    return start_compiler(s);
}

bool Ruru_Engine::start_compiler(const Ruru_Host_Settings& s)
{
    m_compiler_started = true;
    if (!m_compiler->initialize(m_vm)) {
        m_error = "error initializing compiler...";
        return false;
    }
    m_compiler->set_dump(false);
    m_compiler->set_auto_depend(s.auto_depend);
    return true;
}

void Ruru_Engine::teardown()
{
    if (m_vm) {
        if (g_vm == m_vm) g_vm = nullptr;
        delete m_vm;
        m_vm = nullptr;
    }
    if (m_compiler_started) {
        m_compiler->shutdown();
        ::reset_parse();
        m_compiler_started = false;
    }
}
