/* DURVEK.EXE: an MZ header of 32 bytes without relocations, then the code
   segment (offsets 0 to 64 KiB, the start-up code first), then the data
   segment: constants and initialised data from the file, the zeroed
   storage and the stack beyond it, all within 64 KiB so that one segment
   register value names all of it. The header asks DOS for exactly the
   memory past the file that the zeroed storage and the stack take. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = 0x2000;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                  /* "MZ" */
    SHORT(__file_size % 512)                       /* bytes in the last page */
    SHORT((__file_size + 511) / 512)               /* pages of 512 bytes */
    SHORT(0)                                       /* relocations */
    SHORT(2)                                       /* header paragraphs */
    SHORT(__extra_paragraphs)                      /* least memory past the file */
    SHORT(__extra_paragraphs)                      /* most memory past the file */
    SHORT(__code_size / 16)                        /* SS: the data segment */
    SHORT(__stack_top)                             /* SP */
    SHORT(0)                                       /* checksum */
    SHORT(_start)                                  /* IP */
    SHORT(0)                                       /* CS */
    SHORT(0x1C)                                    /* relocation table */
    SHORT(0)                                       /* overlay */
    LONG(0)
  }

  .text 0 : AT(0x20)
  {
    KEEP(*(.startup))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_size = SIZEOF(.text);

  .data 0 : AT(0x20 + __code_size)
  {
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(2);
  }
  __data_size = SIZEOF(.data);

  .bss __data_size (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __stack_top = __bss_end + __stack_size;

  __file_size = 0x20 + __code_size + __data_size;
  __extra_paragraphs = (__stack_top - __data_size + 15) / 16;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) *(.debug*) }
}

ASSERT(__code_size <= 0x10000, "the code does not fit in its 64 KiB segment")
ASSERT(__stack_top <= 0xFFF0, "data, zeroed storage and stack do not fit in 64 KiB")
