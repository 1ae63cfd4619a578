# The warnings every build compiles with, native and web alike, and the stricter ones of the core
# and the chip, which convert between integer widths and signs only where they say so.
set(RETRACE_WARNINGS -Wall -Wextra -Wpedantic -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wextra-semi>)
set(RETRACE_CONVERSION_WARNINGS -Wconversion -Wsign-conversion)
