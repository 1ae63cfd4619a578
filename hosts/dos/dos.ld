/* The DOS executable: a 32-byte MZ header with no relocations, then the load module linked at
   offset 0, its 16-bit part first. The state beyond the image is the MZ header's extra
   paragraphs, asked for as the most and not required, so that the start-up code can check it
   got them and say so if not; it then clears them. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(dosEntry)

mzHeaderBytes = 0x20;

SECTIONS
{
  .mzheader 0xF0000000 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(imageFileBytes % 512)                     /* bytes in the last page */
    SHORT((imageFileBytes + 511) / 512)             /* 512-byte pages in the file */
    SHORT(0)                                        /* relocation entries */
    SHORT(mzHeaderBytes / 16)                       /* header paragraphs */
    SHORT(0)                                        /* minimum extra paragraphs: the program checks */
    SHORT(extraParagraphs)                          /* maximum: no more than needed */
    SHORT(0)                                        /* SS, relative to the load segment */
    SHORT(realStackTop)                             /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(dosEntry)                                 /* IP */
    SHORT(0)                                        /* CS, relative to the load segment */
    SHORT(0x1C)                                     /* relocation table offset */
    SHORT(0)                                        /* overlay number */
    LONG(0)
  }

  .text16 0 : AT(mzHeaderBytes) { KEEP(*(.text16)) }
  ASSERT(. <= 0x10000, "the 16-bit part must lie within the first 64 KiB")

  .text : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data :
  {
    __init_array_start = .;
    KEEP(*(.init_array .init_array.*))
    __init_array_end = .;
    *(.data .data.*)
  }
  imageEnd = .;

  .bss (NOLOAD) : ALIGN(16)
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }

  imageFileBytes = imageEnd + mzHeaderBytes;
  extraParagraphs = (__bss_end - imageEnd + 15) / 16;
  /* What the program needs from its PSP on, checked at start-up: DOS loads it into less if that
     is all there is, so that it can say how much it needs. */
  neededParagraphs = 0x10 + (__bss_end + 15) / 16;
  neededKilobytes = (neededParagraphs + 63) / 64;

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.got .got.plt) }
}
