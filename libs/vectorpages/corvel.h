#ifndef CORVEL_H
#define CORVEL_H
/*
 * The vector-page library's calls, as the program loads them: PDF pages to SWF pages, and
 * the frame size of an SWF movie. The library is opened at run time by path; only the two
 * factory symbols below are looked up, every other call goes through the objects they make.
 *
 * Strings are UTF-8 and zero-terminated; a password of NULL means none. Every object is
 * released with its own release call. Answers of the conversions: 0 done, 1 failed,
 * 2 the password is missing or wrong.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { CORVEL_DONE = 0, CORVEL_FAILED = 1, CORVEL_NEED_PASSWORD = 2 };

/* Who hears how far a conversion has come. convertProgress answers 0 to stop the conversion. */
typedef struct CorvelDelegate
{
    void *context;
    int32_t (*convertProgress)(void *context, int32_t pageNumber);
} CorvelDelegate;

typedef struct CorvelPDFVectorConvert CorvelPDFVectorConvert;
struct CorvelPDFVectorConvert
{
    /* Converts every page of pdfPath into the folder destPath (made when missing), one SWF per
     * page, calling delegate->convertProgress with the 1-based page number after each page. */
    int32_t (*convert)(CorvelPDFVectorConvert *self, const char *pdfPath, const char *destPath, const char *password,
                       int32_t smooth, uint32_t quality, uint32_t dpi, const CorvelDelegate *delegate);
    /* The SWF the last convert() made for the 0-based page index; "" when it made none. The
     * text stays valid until the next call on this object. */
    const char *(*pageFile)(CorvelPDFVectorConvert *self, int32_t pageIndex);
    /* Converts page pageIndex (counting from 1), cut to rect = {left, top, right, bottom} in
     * pixels at dpi of the page as shown (rotation applied), into destFile. */
    int32_t (*convertOnePage)(CorvelPDFVectorConvert *self, const char *pdfPath, const char *destFile,
                              const char *password, int32_t pageIndex, int32_t smooth, uint32_t quality, uint32_t dpi,
                              const float rect[4]);
    void (*release)(CorvelPDFVectorConvert *self);
};

typedef struct CorvelSWFDump CorvelSWFDump;
struct CorvelSWFDump
{
    /* The frame size of the SWF file in pixels (twips / 20); 0 x 0 when it is not a movie. */
    void (*swfSize)(CorvelSWFDump *self, const char *swfPath, float *width, float *height);
    void (*release)(CorvelSWFDump *self);
};

/* The factory symbols, looked up by these names. */
typedef CorvelPDFVectorConvert *(*CorvelCreatePDFVectorConvertFn)(const CorvelDelegate *delegate);
typedef CorvelSWFDump *(*CorvelCreateSWFDumpFn)(void);

#define CORVEL_CREATE_PDF_VECTOR_CONVERT "createPDFVectorConvert"
#define CORVEL_CREATE_SWF_DUMP "createSWFDump"
/* The library's file name in the bundle folder. */
#define CORVEL_LIBRARY_FILE "Corvel.dylib"

#ifdef __cplusplus
}
#endif

#endif
