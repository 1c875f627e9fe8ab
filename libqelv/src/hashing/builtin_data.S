// Embeds the corpus and its gzip copy as read-only data; the build passes their paths.
  .section .rodata.qelv_builtin_data, "a"

  .balign 64
  .globl qelv_corpus_begin, qelv_corpus_end
  .hidden qelv_corpus_begin, qelv_corpus_end
qelv_corpus_begin:
  .incbin QELV_CORPUS_FILE
qelv_corpus_end:

  .balign 64
  .globl qelv_gzip_copy_begin, qelv_gzip_copy_end
  .hidden qelv_gzip_copy_begin, qelv_gzip_copy_end
qelv_gzip_copy_begin:
  .incbin QELV_GZIP_COPY_FILE
qelv_gzip_copy_end:

  .section .note.GNU-stack, "", @progbits
