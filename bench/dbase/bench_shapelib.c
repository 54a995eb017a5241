/* (c) shapelib writing the benchmark's 64000 rows without memos to a new DBF:
 * the native ceiling for plain appends. Reads DIR/layout-nomemo.txt and
 * DIR/rows-nomemo.tsv first, then times DBFCreate, the field definitions, the
 * attribute writes and DBFClose, and prints "seconds: S".
 *
 * usage: bench_shapelib DIR */

#include <shapefil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Layout lines beyond 64 and rows beyond 70000 are ignored; the benchmark's 64000 rows fit. */
enum { kMaxColumns = 64, kMaxRows = 70000 };

struct Column {
    /* Sixteen bytes, as the %15s below leaves room for the terminator. */
    char name[16];
    char type;
    int width, decimals;
};

/* The whole file goes into one NUL-terminated buffer, so the strchr scans below stop at its end; a
   file that cannot be opened or fully read ends the program. */
static char* ReadFile(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file) {
        fprintf(stderr, "cannot open %s\n", path);
        exit(1);
    }
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    char* text = malloc((size_t)size + 1);
    if (fread(text, 1, (size_t)size, file) != (size_t)size)
        exit(1);
    text[size] = '\0';
    fclose(file);
    return text;
}

static double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + now.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: bench_shapelib DIR\n");
        return 2;
    }
    char path[4096];
    struct Column columns[kMaxColumns];
    int columnCount = 0;
    snprintf(path, sizeof path, "%s/layout-nomemo.txt", argv[1]);
    FILE* layout = fopen(path, "r");
    if (!layout)
        return 1;
    /* Reading stops at the first line that does not give all four fields. */
    while (columnCount < kMaxColumns &&
           fscanf(layout, "%15s %c %d %d", columns[columnCount].name, &columns[columnCount].type,
                  &columns[columnCount].width, &columns[columnCount].decimals) == 4)
        ++columnCount;
    fclose(layout);

    /* Split the rows into fields in place; the values hold no escapes. */
    snprintf(path, sizeof path, "%s/rows-nomemo.tsv", argv[1]);
    char* text = ReadFile(path);
    /* Static, as 70000 × 64 pointers (about 36 MB with 8-byte pointers) would be too large for the
       stack. */
    static char* fields[kMaxRows][kMaxColumns];
    int rowCount = 0;
    /* Skips the header line of column names. */
    char* line = strchr(text, '\n') + 1; /* past the header */
    while (*line && rowCount < kMaxRows) {
        char* end = strchr(line, '\n');
        *end = '\0';
        char* field = line;
        for (int c = 0; c < columnCount; ++c) {
            char* tab = strchr(field, '\t');
            if (tab)
                *tab = '\0';
            fields[rowCount][c] = field;
            /* A row with fewer fields than columns has its last columns pointing at the
               terminating NUL, that is, at empty fields. */
            field = tab ? tab + 1 : field + strlen(field);
        }
        ++rowCount;
        line = end + 1;
    }

    snprintf(path, sizeof path, "%s/shapelib.dbf", argv[1]);
    double start = Now();
    DBFHandle table = DBFCreateEx(path, "LDID/87");
    for (int c = 0; c < columnCount; ++c) {
        /* Maps types as bench_dbase's SqlType does: 'C' as string, 'L' as logical, numbers with no
           decimals as integer and the rest as double. */
        DBFFieldType type = columns[c].type == 'C'   ? FTString
                            : columns[c].type == 'L' ? FTLogical
                            : columns[c].decimals == 0 ? FTInteger
                                                       : FTDouble;
        DBFAddField(table, columns[c].name, type, columns[c].width, columns[c].decimals);
    }
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            const char* value = fields[r][c];
            /* An empty field is what bench_dbase writes for an empty value; here it becomes a NULL
               attribute. */
            if (*value == '\0')
                DBFWriteNULLAttribute(table, r, c);
            else if (columns[c].type == 'C')
                DBFWriteStringAttribute(table, r, c, value);
            else if (columns[c].type == 'L')
                DBFWriteLogicalAttribute(table, r, c, value[0]);
            else if (columns[c].decimals == 0)
                DBFWriteIntegerAttribute(table, r, c, atoi(value));
            else
                DBFWriteDoubleAttribute(table, r, c, atof(value));
        }
    }
    /* Closing is inside the timed part, as it is in bench_dbase's append. */
    DBFClose(table);
    printf("seconds: %g\n", Now() - start);
    free(text);
    return 0;
}
