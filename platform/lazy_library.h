#pragma once
// C libraries loaded the first time the program calls them, not by the dynamic linker before
// main(): FluidSynth (platform/synth/fluid_library.cpp), libsndfile and libsmf
// (platform/sndfile_library.cpp, platform/smf_library.cpp). Each defines the functions the
// program calls with the library's own signatures, forwarding through a table filled all at once
// on the first call, so no later call (the audio thread's among them) looks a symbol up or takes
// the loader's lock.
//
// A library that cannot be loaded ends the program with its name on stderr, as it would have
// ended before main() had it been linked.
//
//   #define MY_FUNCTIONS(X) X(int, my_call, (int a, int b), (a, b)) ...
//   MUYECHAN_LAZY_LIBRARY("libmy.so.1", MY_FUNCTIONS)
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace platform::lazy {

[[noreturn]] inline void cannotLoad(const char* soname, const char* what) {
    std::fprintf(stderr, "muyechan: %s: %s\n", soname, what ? what : "cannot be loaded");
    std::abort();
}

inline void* open(const char* soname) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);  // stays loaded until the program ends
    if (!library) cannotLoad(soname, ::dlerror());
    return library;
}

inline void* symbol(void* library, const char* soname, const char* name) {
    void* address = ::dlsym(library, name);
    if (!address) cannotLoad(soname, ::dlerror());
    return address;
}

}  // namespace platform::lazy

#define MUYECHAN_LAZY_POINTER(ret, name, params, args) ret(*name) params = nullptr;
#define MUYECHAN_LAZY_RESOLVE(ret, name, params, args) \
    f.name = reinterpret_cast<ret(*) params>(::platform::lazy::symbol(library, kSoname, #name));
#define MUYECHAN_LAZY_FORWARD(ret, name, params, args) \
    ret name params { return LazyTable::functions().name args; }

// One library a source file.
#define MUYECHAN_LAZY_LIBRARY(soname, FUNCTIONS)             \
    namespace {                                              \
    struct LazyTable {                                       \
        static constexpr const char* kSoname = soname;       \
        FUNCTIONS(MUYECHAN_LAZY_POINTER)                     \
        static LazyTable load() {                            \
            void* library = ::platform::lazy::open(kSoname); \
            LazyTable f;                                     \
            FUNCTIONS(MUYECHAN_LAZY_RESOLVE)                 \
            return f;                                        \
        }                                                    \
        static const LazyTable& functions() {                \
            static const LazyTable table = load();           \
            return table;                                    \
        }                                                    \
    };                                                       \
    }                                                        \
    extern "C" {                                             \
    FUNCTIONS(MUYECHAN_LAZY_FORWARD)                         \
    }
