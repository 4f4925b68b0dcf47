// How the plug-in declares its per-thread state (the generator, the current table).
#pragma once

// A host loads the plug-in with dlopen, and an ordinary thread_local of a library loaded
// that way is reached through a call of __tls_get_addr on every access: several calls per
// scatter call, a fifth of its cost. The initial-exec model makes each access one load
// relative to the thread pointer. The state then lives in the static TLS block, in the
// reserve that glibc keeps for libraries loaded later (the plug-in takes 40 bytes of it).
// Elsewhere (Windows, other compilers) a plain thread_local.
#if defined(__ELF__) && defined(__GNUC__)
#define TABSCATTER_PER_THREAD thread_local __attribute__((tls_model("initial-exec")))
#else
#define TABSCATTER_PER_THREAD thread_local
#endif
