// Forced into every file clang-tidy reads: libstdc++ 12 offers <expected> only above a
// concepts level that clang 16 implements but does not yet announce.
#undef __cpp_concepts
#define __cpp_concepts 202002L  // NOLINT(bugprone-reserved-identifier)
