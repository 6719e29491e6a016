/* An addition to the linker's default script (given with -T, it replaces nothing): the
   failure path's zero-filled buffers (FAILURE_PATH_STORAGE in system.hpp) in a section of
   their own after .bss. In .bss they would come before the C library's zero-filled data,
   which every run touches, and move it onto pages of its own: a page fault more on every
   run, for buffers that only a refused write ever uses. */
SECTIONS
{
  .failure_path (NOLOAD) : { *(.sbss.failure_path) }
}
INSERT AFTER .bss;
