/* SPDX-License-Identifier: MIT */
/* Reads a photo's properties, gives it a rating and a keyword, and saves it:
     read_write_photo PHOTO */
#include <concord/files.h>
#include <stdio.h>

/* Opens the photo, prints its properties as JSON, makes two edits on the open handle and saves
   them, then reads the keywords back through the same handle. Both exits after a successful open
   close it. */
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s PHOTO\n", argv[0]);
    return 2;
  }
  concord_error err;
  concord_file* photo = concord_open(argv[1], 0, &err);
  if (photo == NULL) {
    fprintf(stderr, "%s\n", err.message);
    return 1;
  }
  char* json = NULL;
  if (concord_read_json(photo, NULL, &json, &err) == CONCORD_OK) printf("before: %s\n", json);
  concord_free(json);
  /* Evaluation stops at the first failure, so the save runs only after both edits succeed. */
  if (concord_set(photo, "Rating", "5", &err) != CONCORD_OK ||
      concord_add_item(photo, "Keywords", "river", &err) != CONCORD_OK ||
      concord_save(photo, &err) != CONCORD_OK) {
    fprintf(stderr, "%s\n", err.message);
    concord_close(photo);
    return 1;
  }
  if (concord_get(photo, "Keywords", &json, &err) == CONCORD_OK) printf("keywords: %s\n", json);
  concord_free(json);
  concord_close(photo);
  return 0;
}
