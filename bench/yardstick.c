/* The yardstick of the benchmark: a bare C program that does exactly the
 * reads and writes the catalogue's design fixes, and nothing else: per icon
 * the listing's stat, an open, reads of 2, 12 and 48 header bytes, a length
 * request, 32 x (a 16-byte and a 4-byte line read and a 16-byte page write),
 * 8 label writes and a close; per page an open, the header, 480 background
 * rows and a close. No listing file, no console, no name look-up.
 *
 *   yardstick ICON_DIRECTORY
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

enum { ROW = 320, ROWS = 480, HEADER = 118, CELLS = 56 };

static unsigned char header[HEADER] = {'B', 'M', 0x76, 0x58, 0x02, 0, 0, 0,    0,    0, 0x76, 0, 0, 0, 40,
                                       0,   0,   0,    0x80, 0x02, 0, 0, 0xE0, 0x01, 0, 0,    1, 0, 4, 0};

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  DIR* dir = opendir(argv[1]);
  if (!dir) return 1;
  size_t count = 0, room = 1024;
  char** names = malloc(room * sizeof *names);
  struct dirent* entry;
  struct stat info;
  while ((entry = readdir(dir)) != NULL) {
    size_t n = strlen(entry->d_name);
    if (entry->d_name[0] == '.' || n < 4 || strcasecmp(entry->d_name + n - 4, ".ico") != 0) continue;
    if (fstatat(dirfd(dir), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
    names[count] = malloc(strlen(argv[1]) + n + 2);
    sprintf(names[count++], "%s/%s", argv[1], entry->d_name);
  }
  closedir(dir);

  unsigned char row[ROW], line[16], mask[4], word[48], label[40];
  memset(row, 0xFF, sizeof row);
  memset(label, 0xFF, sizeof label);
  size_t next = 0;
  size_t pages = count / CELLS + 1; /* as the catalogue: the last may be empty */
  for (size_t page = 1; page <= pages; ++page) {
    char name[32];
    snprintf(name, sizeof name, page < 100 ? "VARDOM%02zu.BMP" : "VARDOM%zu.BMP", page);
    int out = open(name, O_RDWR | O_CREAT, 0666);
    if (out < 0) return 1;
    if (pwrite(out, header, HEADER, 0) != HEADER) return 1;
    for (int r = ROWS - 1; r >= 0; --r)
      if (pwrite(out, row, ROW, HEADER + (off_t)ROW * r) != ROW) return 1;
    for (int cell = 0; cell < CELLS && next < count; ++cell, ++next) {
      int in = open(names[next], O_RDWR);
      if (in < 0) return 1;
      if (pread(in, word, 2, 14) < 0 || pread(in, word, 12, 0) < 0 || pread(in, word, 48, 16) < 0) return 1;
      if (fstat(in, &info) != 0) return 1;
      int cellX = 39 * (cell % 8) + 13, cellY = 64 * (7 - cell / 8) + 10;
      for (int r = 31; r >= 0; --r) {
        if (pread(in, line, 16, 622 - 16 * r) < 0 || pread(in, mask, 4, 762 - 4 * r) < 0) return 1;
        for (int k = 0; k < 4; ++k)
          if (mask[k])
            for (int j = 0; j < 4; ++j) {
              if (mask[k] & (0x80 >> (2 * j))) line[4 * k + j] |= 0xF0;
              if (mask[k] & (0x40 >> (2 * j))) line[4 * k + j] |= 0x0F;
            }
        if (pwrite(out, line, 16, HEADER + (off_t)ROW * (cellY - r) + cellX) != 16) return 1;
      }
      for (int t = 0; t < 8; ++t)
        if (pwrite(out, label, 32, HEADER + (off_t)ROW * (cellY - 40 - t) + cellX - 8) != 32) return 1;
      close(in);
    }
    close(out);
  }
  return 0;
}
