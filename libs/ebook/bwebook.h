#ifndef BWEBOOK_H
#define BWEBOOK_H
/*
 * The e-book library's calls, as the program loads them: fixed-layout EPUB and MOBI made from a
 * published book folder, and text EPUB and MOBI made from a PDF. The library is opened at run
 * time by path; only the functions below are looked up, every other call goes through the
 * objects they make. Every object handed out is released with its own delete function.
 *
 * Strings are zero-terminated: paths in the file system's encoding (QFile::encodeName), every
 * other string UTF-8. A log path of NULL means no log. Conversions answer
 * 1 when the e-book was written, 0 when not; a file that was not written completely is never
 * left under the output name.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How far a conversion has come: a status text and the share done (0 to 1). Called on the
 * converting thread, at each step and at least every few tenths of a second while an outside
 * converter runs. Answering 0 stops the conversion: it then answers 0 and leaves no output. */
typedef int32_t (*BWEBookProgressFn)(void *user, const char *message, float fraction);

/* What the EPUB converter's text conversion makes. */
enum { BWEBOOK_KIND_MOBI = 1, BWEBOOK_KIND_EPUB = 2, BWEBOOK_KIND_BOTH = 3 };

/* The mode of a fixed-layout conversion: one page per book page. */
enum { BWEBOOK_FIXED_LAYOUT = 1 };

/* Result codes: the MOBI generator's when the book is larger than it supports; the EPUB
 * converter's when the PDF of a text conversion has no text (its pages are pictures only). */
enum { BWEBOOK_RESULT_TOO_LARGE = 1, BWEBOOK_RESULT_NO_TEXT = 2 };

/* The library's log files. The log is written only while logging is on (log_enable). The
 * generator log receives what the outside MOBI converter printed, at each MOBI conversion. */
typedef struct BWEBookPlatform BWEBookPlatform;
struct BWEBookPlatform
{
    void (*setLogFile)(BWEBookPlatform *self, const char *path);
    void (*setGeneratorLogFile)(BWEBookPlatform *self, const char *path);
};

typedef struct BWEBookEpubConverter BWEBookEpubConverter;
struct BWEBookEpubConverter
{
    /* A fixed-layout EPUB of the published book folder (data/pages.xml, the pages' pictures in
     * content/pages, data/contents.xml, data/bookinfo.xml) written to output. mode is
     * BWEBOOK_FIXED_LAYOUT. */
    int32_t (*convertFixedLayout)(BWEBookEpubConverter *self, int32_t mode, const char *bookFolder,
                                  const char *templateFolder, const char *output);
    /* Text e-books of the PDF (opened with password, "" for none): one chapter per outline entry,
     * or per page when the PDF has no outline. kinds chooses the files (BWEBOOK_KIND_*). A PDF
     * without text makes no e-book: the conversion answers 0 and sets resultCode. */
    int32_t (*convertText)(BWEBookEpubConverter *self, const char *pdfPath, const char *password,
                           const char *bookFolder, const char *epubTemplateFolder, const char *mobiTemplateFolder,
                           const char *epubOutput, const char *mobiOutput, int32_t kinds);
    void (*setProgressCallback)(BWEBookEpubConverter *self, BWEBookProgressFn callback, void *user);
    /* 0, or BWEBOOK_RESULT_NO_TEXT after a text conversion of a PDF without text. */
    int32_t resultCode;
};

typedef struct BWEBookMobiGenerator BWEBookMobiGenerator;
struct BWEBookMobiGenerator
{
    /* A fixed-layout MOBI of the published book folder, as convertFixedLayout of the EPUB
     * converter; sets resultCode. */
    int32_t (*convertFixedLayout)(BWEBookMobiGenerator *self, int32_t mode, const char *bookFolder,
                                  const char *templateFolder, const char *output);
    /* Set by the caller before converting. */
    BWEBookProgressFn progressCallback;
    void *progressUser;
    /* 0, or BWEBOOK_RESULT_TOO_LARGE after a conversion refused for the book's size. */
    int32_t resultCode;
};

/* The functions, looked up by these names. */
typedef BWEBookPlatform *(*BWEBookSetMacPlatformFn)(void);
typedef void (*BWEBookDeleteMacPlatformFn)(BWEBookPlatform *platform);
typedef void (*BWEBookLogEnableFn)(uint8_t enable);
typedef BWEBookEpubConverter *(*BWEBookCreateEpubFn)(void);
typedef BWEBookMobiGenerator *(*BWEBookCreateMobiFn)(void);
typedef void (*BWEBookDeleteEpubFn)(BWEBookEpubConverter *converter);
typedef void (*BWEBookDeleteMobiFn)(BWEBookMobiGenerator *generator);

#define BWEBOOK_SET_MAC_PLATFORM "setMacPlatform"
#define BWEBOOK_DELETE_MAC_PLATFORM "deleteMacPlatform"
#define BWEBOOK_LOG_ENABLE "log_enable"
#define BWEBOOK_CREATE_EPUB "createEpub"
#define BWEBOOK_CREATE_MOBI "createMobi"
#define BWEBOOK_DELETE_EPUB "deleteEpub"
#define BWEBOOK_DELETE_MOBI "deleteMobi"
/* The library's file name in the bundle folder. */
#define BWEBOOK_LIBRARY_FILE "BWEBookExportLib.dylib"

#ifdef __cplusplus
}
#endif

#endif
