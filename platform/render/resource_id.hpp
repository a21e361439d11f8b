#pragma once
// Identities of GPU resources (meshes, textures, glyph atlases). In a library of its own so
// that everything that makes such a resource, the text library included, draws from one
// counter.

#include <cstdint>

namespace dolvik {

// A fresh identity for a GPU resource: never 0, never reused.
std::uint64_t nextResourceId();

}  // namespace dolvik
