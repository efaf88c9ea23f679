/* Forced in front of every file of the decoder and libogg (-include): their
 * memory functions become the work-area pool's, their alloca the compiler's
 * own with a check of the stack left, their sort our own (so that the PC and
 * the co-processor order equal keys alike), and the hook they call during
 * stream set-up is declared. Their sources stay as Debian ships them. */
#ifndef QUIBBO_COPROC_DECODER_GLUE_H
#define QUIBBO_COPROC_DECODER_GLUE_H

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif
void* poolAlloc(size_t size);
void* poolCalloc(size_t count, size_t size);
void* poolRealloc(void* block, size_t size);
void poolFree(void* block);
void decoderHook(void);
void decodeAbandon(void) __attribute__((noreturn));
size_t decodeStackRoom(void);
void coprocSort(void* items, size_t count, size_t size, int (*compare)(const void*, const void*));
#ifdef __cplusplus
}
#endif

/* Stack kept free below any allocation or alloca inside the decoder: a
 * damaged stream that asks for more (deep recursion over many chained links,
 * a huge codebook's alloca) is ended as a decoder error instead. */
#define QUIBBO_STACK_RESERVE 8192u
#define QUIBBO_STACK_OK(extra) (decodeStackRoom() >= QUIBBO_STACK_RESERVE + (size_t)(extra))

#define malloc(size) (QUIBBO_STACK_OK(0) ? poolAlloc(size) : (decodeAbandon(), (void*)0))
#define calloc(count, size) (QUIBBO_STACK_OK(0) ? poolCalloc(count, size) : (decodeAbandon(), (void*)0))
#define realloc(block, size) (QUIBBO_STACK_OK(0) ? poolRealloc(block, size) : (decodeAbandon(), (void*)0))
#define free(block) poolFree(block)
#undef alloca
#define alloca(size) (QUIBBO_STACK_OK(size) ? __builtin_alloca(size) : (decodeAbandon(), (void*)0))
#define qsort(items, count, size, compare) coprocSort(items, count, size, compare)

#endif
