#include "base/src/freed_memory.hpp"

#include <malloc.h>

namespace base::freed_memory {

void release() { (void)::malloc_trim(0); }

}  // namespace base::freed_memory
