/* An addition to the linker's default script (given with -T, it replaces nothing): the
   failure path's zero-filled buffers (FAILURE_PATH_STORAGE, failure_path_storage.hpp) in a
   section of their own after .bss. In .bss they could come before the zero-filled data
   that every run touches (what the start-up records, the stack guard) and move it onto
   pages of its own: a page fault more on every run, for buffers that only a refused write
   ever uses. */
SECTIONS
{
  .failure_path (NOLOAD) : { *(.sbss.failure_path) }
}
INSERT AFTER .bss;
