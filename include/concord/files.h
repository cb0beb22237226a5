/* SPDX-License-Identifier: MIT */
/*
 * concord for files: open a photo (JPEG, TIFF, DNG, PNG, WebP, camera raw
 * and HEIF files with their XMP sidecars), read and change its fourteen
 * properties with the Exif, IPTC and XMP forms kept in step, and its
 * keyword tree and regions with their XMP forms kept in step, and save it
 * the way the concord command does. A plain C interface, usable from C99
 * and any foreign-function interface: no C++ type crosses it.
 *
 * Texts are UTF-8, in and out. Values are given as the concord command
 * takes them after NAME= ("5", "2024-06-12T09:30:15+02:00", "45.76, 4.83"),
 * and come back as JSON: the object of `concord read --json` for a whole
 * file, one JSON value for one property. Property names are those of the
 * command (Copyright, Creator, Description, Keywords, DateTimeOriginal,
 * CreateDate, ModifyDate, Rating, Orientation, City, State, Country,
 * Location, LocationCreated, HierarchicalKeywords, Regions), in any case.
 * A path of HierarchicalKeywords is given as "Places|France|Paris" and a
 * region as "Ann@0.1,0.2,0.3,0.4,Face" (the top-left corner and the size
 * as fractions of the image as shown, then the type), as the command takes
 * them.
 *
 * Every function that can fail returns a concord_status and, when err is
 * not null, fills it with the same code and a one-line message. A string or
 * block the library returns is the caller's, freed with concord_free.
 *
 * One concord_file is used by one thread at a time; different files may be
 * used on different threads at once.
 *
 * Misuse is an error, never memory damage. err may be null in every call.
 * A required pointer that is null gives CONCORD_ERR_ARGUMENT ("the name is
 * null"); the pointers are checked before the file. A concord_file is a
 * handle, not memory: one closed already, or any value concord_open did not
 * return, gives CONCORD_ERR_HANDLE from every call that takes a file (and
 * concord_close returns it too), and a closed handle never names a file
 * opened later. Each call's own rules are given with it below; in short:
 *
 *   call                 may be null                   refused as an argument
 *   concord_open         err                           path null; unknown or
 *                                                      contradictory flags
 *   concord_open_memory  data when size is 0,          data null with size
 *                        format_hint, err              not 0; flags other than
 *                                                      READ_ONLY; an unknown hint
 *   concord_close        file (nothing is done)        -
 *   concord_free         memory (nothing is done)      -
 *   concord_read_json    form (the reconciled values)  json null; a form not
 *                                                      xmp, exif or iptc
 *   concord_get          -                             name, json null; an
 *                                                      unknown property
 *   concord_set          -                             name, value null; a value
 *                                                      the property cannot take
 *   concord_set_list     items when count is 0         name null; items null
 *                                                      with count not 0; an item
 *                                                      null; several items for a
 *                                                      property that is no list
 *   concord_add_item,    -                             name, item null; a
 *   concord_remove_item                                property that is no list
 *   concord_add_item_with,  -                          as concord_add_item; an
 *   concord_remove_item_with                           unknown flag, a flag for
 *                                                      a property other than
 *                                                      HierarchicalKeywords
 *   concord_rename_item  -                             name, from, to null; a
 *                                                      property other than
 *                                                      Regions
 *   concord_remove       -                             name null
 *   concord_check_json   problems                      json null
 *   concord_sync         -                             a mode other than 0 or 1
 *   concord_changed      file (gives 0)                - (a handle not open
 *                                                      gives 0)
 *   concord_save         -                             -
 *   concord_save_to      -                             path null
 *   concord_save_memory  -                             data, size null
 *   concord_read_many,   paths when count is 0; form   callback null; paths
 *   concord_check_many   (read_many); a path (that     null with count not 0;
 *                        entry fails alone, with       a form not xmp, exif or
 *                        CONCORD_ERR_ARGUMENT)         iptc; unknown flags
 *   concord_sync_many    as concord_check_many         as concord_check_many;
 *                                                      a mode other than 0 or
 *                                                      1; open flags unknown,
 *                                                      contradictory or
 *                                                      READ_ONLY
 *   concord_write_many   as concord_check_many;        as concord_sync_many's
 *                        values when value_count is    flags; values null with
 *                        0; items of a value whose     value_count not 0; a
 *                        count is 0                    name or an item null; an
 *                                                      unknown property; a
 *                                                      value it cannot take
 *
 * The batch calls (the _many ones) take no file handle; jobs is never
 * refused (see concord_read_many). Their err tells only of the call's own
 * arguments: what happens to each file comes to the callback.
 *
 * Every call but concord_open, concord_open_memory, concord_free,
 * concord_version and concord_extensions refuses a null file with
 * CONCORD_ERR_ARGUMENT (concord_close and concord_changed excepted, as
 * above). Out-parameters (json, data, size) are set to null or 0 before
 * anything else can fail, so that they never hold something stale.
 */
#ifndef CONCORD_FILES_H_
#define CONCORD_FILES_H_

#include <stddef.h>

#if defined(_WIN32)
#define CONCORD_FILES_API
#else
#define CONCORD_FILES_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum concord_status {
  CONCORD_OK = 0,
  /* A null pointer, an unknown property, form or mode, a value the property
     cannot take (the message says what it takes). Nothing was changed. */
  CONCORD_ERR_ARGUMENT = 1,
  /* The file cannot be opened or read, is of no format concord handles, or
     its metadata is corrupt. */
  CONCORD_ERR_OPEN = 2,
  /* A property could not be read from the file. */
  CONCORD_ERR_READ = 3,
  /* The change could not be made; the file's earlier changes are kept. */
  CONCORD_ERR_CHANGE = 4,
  /* The file was opened with CONCORD_OPEN_READ_ONLY, or it is a camera raw
     or HEIF file given as bytes, whose changes would go to a sidecar. */
  CONCORD_ERR_READ_ONLY = 5,
  /* The save failed; the file on the disk is as it was. */
  CONCORD_ERR_SAVE = 6,
  /* concord_save_to: the target exists already, and is never overwritten. */
  CONCORD_ERR_EXISTS = 7,
  CONCORD_ERR_MEMORY = 8,
  CONCORD_ERR_INTERNAL = 9,
  /* The file is open for writing already through another concord_file of
     this process: waiting for its lock would wait for ourselves. Close that
     one first, or open this one read only. */
  CONCORD_ERR_BUSY = 10,
  /* The file handle is not open: it was closed already, or is not a value
     concord_open or concord_open_memory returned. Nothing was done. */
  CONCORD_ERR_HANDLE = 11
} concord_status;

typedef struct concord_error {
  int code;          /* a concord_status */
  char message[512]; /* UTF-8, NUL-terminated, cut at a character if longer */
} concord_error;

typedef struct concord_file concord_file;

/* Flags of concord_open. */
enum {
  /* Read only: no lock is taken and nothing can be changed or saved.
     Without it the file is held under an exclusive lock until it is closed,
     so that a second writer (another program using concord, or the concord
     command) waits and then sees what this one saved. */
  CONCORD_OPEN_READ_ONLY = 1u << 0,
  /* Every change goes to an XMP sidecar, whatever the file (the command's
     --sidecar always); the file itself is never written. */
  CONCORD_OPEN_SIDECAR_ALWAYS = 1u << 1,
  /* Camera raw and HEIF files are refused instead of getting a sidecar. */
  CONCORD_OPEN_SIDECAR_NEVER = 1u << 2,
  /* A new sidecar is named IMG_1.CR3.xmp rather than IMG_1.xmp. */
  CONCORD_OPEN_SIDECAR_WITH_EXTENSION = 1u << 3
};

/* The version of the library, "0.1.0". */
CONCORD_FILES_API const char* concord_version(void);

/* The extensions of the files concord handles, lower case and without the
   dot, separated by spaces ("jpg jpeg jpe tif ..."): what a walk of a
   photo library takes. An XMP sidecar (xmp) goes with its photo and is not
   among them. */
CONCORD_FILES_API const char* concord_extensions(void);

/* Opens a file; null on failure, with err set. */
CONCORD_FILES_API concord_file* concord_open(const char* path, unsigned flags, concord_error* err);

/* Opens a file held in memory (an object store's bytes, a Spark binary
   file): the bytes are copied, and the result is taken back with
   concord_save_memory. format_hint is an extension ("jpg", "tif", "png",
   "webp", "dng", ...) or null to tell the format from the bytes. Only
   flag CONCORD_OPEN_READ_ONLY applies. */
CONCORD_FILES_API concord_file* concord_open_memory(const void* data, size_t size,
                                                    const char* format_hint, unsigned flags,
                                                    concord_error* err);

/* Closes the file; unsaved changes are dropped. Null is allowed (and
   CONCORD_OK); a handle that is not open gives CONCORD_ERR_HANDLE, and a
   second close of one file is such a handle. The handle must not be used
   again: every later call with it gives CONCORD_ERR_HANDLE. */
CONCORD_FILES_API concord_status concord_close(concord_file* file);

/* Frees what the library returned. Null is allowed. */
CONCORD_FILES_API void concord_free(void* memory);

/* The fourteen properties as `concord read --json` gives them for one file
   (without the enclosing array). form is null or "xmp" for the reconciled
   values, "exif" or "iptc" to read through that form's paths. */
CONCORD_FILES_API concord_status concord_read_json(concord_file* file, const char* form,
                                                   char** json, concord_error* err);

/* One property as a JSON value: a string, a number for Rating and
   Orientation, an array of strings for Creator and Keywords, an array of
   arrays of levels for HierarchicalKeywords ([["Places","France","Paris"]]),
   an array of objects for Regions ({"Name", "Type", "X", "Y", "W", "H",
   "Convention"}); *json is set to null when the file does not hold the
   property. */
CONCORD_FILES_API concord_status concord_get(concord_file* file, const char* name, char** json,
                                             concord_error* err);

/* Sets a property to one value (a list to a list of one item). */
CONCORD_FILES_API concord_status concord_set(concord_file* file, const char* name,
                                             const char* value, concord_error* err);

/* Sets a list property (Creator, Keywords, HierarchicalKeywords, Regions)
   to count items; a property that is no list takes one item. A count of 0 (items may then be null)
   removes the property from every form, as concord_remove does. */
CONCORD_FILES_API concord_status concord_set_list(concord_file* file, const char* name,
                                                  const char* const* items, size_t count,
                                                  concord_error* err);

/* Adds an item to a list property, or takes every copy of one out of it.
   A path added to HierarchicalKeywords puts its leaf among the Keywords; a
   path removed takes its leaf out of them when no other path ends in it.
   Regions are removed by name: item is the name of the regions to remove. */
CONCORD_FILES_API concord_status concord_add_item(concord_file* file, const char* name,
                                                  const char* item, concord_error* err);
CONCORD_FILES_API concord_status concord_remove_item(concord_file* file, const char* name,
                                                     const char* item, concord_error* err);

/* Flags of concord_add_item_with and concord_remove_item_with, for
   HierarchicalKeywords. */
enum {
  /* A path's ancestors go to the Keywords with its leaf, and leave them
     with it (the command's --with-ancestors). */
  CONCORD_ITEM_WITH_ANCESTORS = 1u << 0,
  /* Removing a path removes the paths below it too (--with-subtree). */
  CONCORD_ITEM_WITH_SUBTREE = 1u << 1
};

/* concord_add_item and concord_remove_item with flags (0: the same). */
CONCORD_FILES_API concord_status concord_add_item_with(concord_file* file, const char* name,
                                                       const char* item, unsigned flags,
                                                       concord_error* err);
CONCORD_FILES_API concord_status concord_remove_item_with(concord_file* file, const char* name,
                                                          const char* item, unsigned flags,
                                                          concord_error* err);

/* Gives the regions named from the name to (name is "Regions"), and the
   people shown with them. */
CONCORD_FILES_API concord_status concord_rename_item(concord_file* file, const char* name,
                                                     const char* from, const char* to,
                                                     concord_error* err);

/* Removes a property from every form that holds it. */
CONCORD_FILES_API concord_status concord_remove(concord_file* file, const char* name,
                                                concord_error* err);

/* Where the forms disagree, as `concord check --json` gives it for one
   file. *problems (when not null) is set to 1 when check would exit with
   status 1, else 0. */
CONCORD_FILES_API concord_status concord_check_json(concord_file* file, char** json, int* problems,
                                                    concord_error* err);

/* Brings every property into step: mode 1 keeps IPTC in step with the
   other forms, mode 0 drops IPTC and its digest. */
CONCORD_FILES_API concord_status concord_sync(concord_file* file, unsigned mode,
                                              concord_error* err);

/* 1 when a save would change the file (something other than the
   modification-date stamp of a change), else 0 (also for a null file or a
   handle that is not open). */
CONCORD_FILES_API int concord_changed(const concord_file* file);

/* Saves the changes in place, the way the concord command does: through a
   flushed temporary file renamed over the original, or into the file's
   sidecar. Nothing is written when nothing changed. On failure the file is
   left as it was and the changes are kept. */
CONCORD_FILES_API concord_status concord_save(concord_file* file, concord_error* err);

/* Writes the file with its changes to a new file at path, leaving the
   original as it is; an existing path is never overwritten. Not for files
   whose changes go to a sidecar. */
CONCORD_FILES_API concord_status concord_save_to(concord_file* file, const char* path,
                                                 concord_error* err);

/* The file's bytes with its changes, in a block freed with concord_free.
   For a file opened from memory this is its result; for a file opened from
   a path the original is left as it is. */
CONCORD_FILES_API concord_status concord_save_memory(concord_file* file, void** data, size_t* size,
                                                     concord_error* err);

/* Batches: one call for many files, as `concord check --jobs N` works on
   them. Each file is opened, worked on, saved and closed by itself on one
   of jobs threads of the library, so a file that cannot be read, a missing
   path or a path that is not a photo fails alone, with its own status and
   message, and the batch goes on. The call returns when every file is done.

   jobs is the number of threads: 0 gives one per processor this process may
   run on; it is never more than the number of files, nor than 256. With one
   job everything runs on the calling thread. Each thread holds one file
   open at a time, and at most four results per thread wait for their turn,
   so what a batch holds of the files does not grow with their number (a
   batch that writes keeps a number per path, to find files named twice).

   The callback is called once for each file, in the order of the paths,
   on the thread that called the batch, never for two files at once, and
   after the file was closed (the callback may open it). The result and
   every text it points to are valid until the callback returns: copy what
   is to be kept. The callback must return (not longjmp out). */
typedef struct concord_result {
  size_t index;        /* the file's place among the paths */
  const char* path;    /* paths[index]; null when that entry is null */
  int status;          /* a concord_status: CONCORD_OK, or why this file failed */
  const char* message; /* "" on success, else one line of UTF-8 */
  /* concord_read_many: the object concord_read_json gives; else null. */
  const char* json;
  /* concord_check_many, and concord_read_many with CONCORD_READ_WITH_CHECK:
     the report concord_check_json gives, with problems 1 when check would
     exit with status 1; else null and 0. */
  const char* check;
  int problems;
  /* concord_sync_many and concord_write_many: 1 when the file was saved
     with a change (concord_changed was 1 before the save), else 0. */
  int changed;
} concord_result;

typedef void (*concord_result_callback)(void* context, const concord_result* result);

/* Flags of concord_read_many. */
enum {
  /* Check each file too, from the same open: result->check and
     result->problems are filled beside result->json. */
  CONCORD_READ_WITH_CHECK = 1u << 0
};

/* concord_read_json (form as there: null, "xmp", "exif" or "iptc") for each
   file, opened read only. */
CONCORD_FILES_API concord_status concord_read_many(const char* const* paths, size_t count,
                                                   unsigned jobs, const char* form, unsigned flags,
                                                   concord_result_callback callback, void* context,
                                                   concord_error* err);

/* concord_check_json for each file, opened read only. */
CONCORD_FILES_API concord_status concord_check_many(const char* const* paths, size_t count,
                                                    unsigned jobs, concord_result_callback callback,
                                                    void* context, concord_error* err);

/* concord_sync (mode 1 keeps IPTC in step, 0 drops it) and concord_save
   for each file, opened with open_flags (those of concord_open but
   CONCORD_OPEN_READ_ONLY). A file named twice in one batch (the same path
   twice, two links to it, a link and its target) is changed once, at its
   first mention, and each mention gets that outcome. */
CONCORD_FILES_API concord_status concord_sync_many(const char* const* paths, size_t count,
                                                   unsigned jobs, unsigned open_flags,
                                                   unsigned mode, concord_result_callback callback,
                                                   void* context, concord_error* err);

/* One value of concord_write_many: name set to count items (one for a
   property that is no list) as concord_set_list sets it; a count of 0
   removes the property (items may then be null). */
typedef struct concord_value {
  const char* name;
  const char* const* items;
  size_t count;
} concord_value;

/* Sets the same values in each file, in their order, and saves it: the
   command's `concord write NAME=VALUE ... FILES`. The names and values are
   checked before any file is opened, so a value no file could take is
   refused as an argument of the call. open_flags and files named twice are
   as for concord_sync_many. */
CONCORD_FILES_API concord_status concord_write_many(const char* const* paths, size_t count,
                                                    unsigned jobs, unsigned open_flags,
                                                    const concord_value* values, size_t value_count,
                                                    concord_result_callback callback, void* context,
                                                    concord_error* err);

#ifdef __cplusplus
}
#endif

#endif /* CONCORD_FILES_H_ */
