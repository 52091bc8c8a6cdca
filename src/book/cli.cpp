/*
 * Runs the phone book command line: the arguments are sorted into options and words, checked
 * against a table of commands, and passed to one function a command, whose result is the exit
 * status. Each command loads the whole book into a string and views it as an array of records. The
 * two that rewrite the book, import and repair, take the folder's lock before loading and keep it
 * until they return. They settle every refusal they can before the first write, so that a failure
 * leaves the book as it was. Messages go through one set of streams given by the caller.
 */
#include "book/cli.h"

#include <cstring>
#include <fstream>
#include <iostream>

#include "book/check.h"
#include "book/chunks.h"
#include "book/convert.h"
#include "book/csv.h"
#include "book/place.h"
#include "book/store.h"
#include "book/locale_text.h"
#include "book/text.h"
#include "book/vcard.h"
#include "pc/bios/dos.h"
#include "records/format.h"
#include "records/replace.h"
#include "talvero.h"

#ifndef TALVERO_VERSION
// Has to be a string literal, since the version line joins it to its neighbours at compile time.
#define TALVERO_VERSION "unknown"
#endif

namespace book {
namespace {

// The command forms appear again in the table in BookMain, and the exit statuses are those the
// commands return; a change to either belongs here too.
constexpr const char *kHelp =
    "Usage: talvero-book COMMAND [OPTIONS] FILE...\n"
    "Lists, exports, imports, checks and repairs TALVERO phone books.\n"
    "\n"
    "Commands:\n"
    "  list BOOK             one line a record: its number, then its ten fields\n"
    "                        separated by tabs\n"
    "  export --format csv|vcard BOOK\n"
    "                        the book as CSV or as vCard 3.0 on standard output\n"
    "  import --format csv|vcard FILE BOOK\n"
    "                        adds each entry of FILE (- for standard input) to\n"
    "                        BOOK where the program would save it, in one write\n"
    "  check BOOK            reports what is wrong with the book\n"
    "  repair BOOK           mends what check reports; records past the 32767th\n"
    "                        and an incomplete last record go to BOOK.bad\n"
    "\n"
    "Options:\n"
    "  -f, --format FORMAT   csv or vcard\n"
    "      --csv-layout L    ours, google (Google Contacts) or abook; import\n"
    "                        tells ours from Google's by the header row\n"
    "      --vcard4          export vCard 4.0 instead of 3.0\n"
    "  -h, --help            show this help\n"
    "      --version         show the version\n"
    "\n"
    "Exit status: 0 done, 1 the book has problems (check), 2 wrong usage,\n"
    "3 input unreadable or invalid, or every entry refused (nothing imported),\n"
    "4 the book could not be written (it is unchanged).\n";

// "1 entry", "2 entries".
std::string Counted(size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The value none means that no format was asked for, which lets BookMain tell a missing format
// from a needless one.
enum class Format { none, csv, vcard };

// Holds references, so the caller's streams must outlive it. Fail and Usage return the status they
// are about, so that a command can report and leave in one return statement.
struct Streams {
    std::istream &in;
    std::ostream &out;
    std::ostream &err;

    int Fail(int code, const std::string &message) {
        err << "talvero-book: " << Show(message) << '\n';
        return code;
    }
    void Warn(const std::string &message) { err << "talvero-book: " << Show(message) << '\n'; }
    int Usage(const std::string &message) {
        err << "talvero-book: " << Show(message) << "\nTry 'talvero-book --help'.\n";
        return EXIT_USAGE;
    }
};

// Points into the string itself: it holds only while the string lives and is not changed, and only
// the first Count records of it may be read.
const DATAREC *Records(const std::string &bytes) { return reinterpret_cast<const DATAREC *>(bytes.data()); }

// Rounds down, leaving out an incomplete record: 1000 bytes are 2 records.
size_t Count(const std::string &bytes) { return bytes.size() / REC_SIZE; }

// What the options asked of the formats.
struct Options {
    Format format = Format::none;
    // Import takes detect as it stands; export, which has no header row to go by, turns it into
    // ours.
    CsvLayout layout = CsvLayout::detect;
    // Kept apart from the layout so that the option can be refused when the format is not CSV.
    bool layout_given = false;
    bool vcard4 = false;
};

// Warns without touching the exit status: the whole records before the tail have been dealt with.
// For 1000 bytes it names offset 768 and 232 bytes.
void WarnTail(Streams &io, const std::string &path, const std::string &bytes, const char *what) {
    if (bytes.size() % REC_SIZE == 0) return;
    io.Warn(path + ": offset " + std::to_string(Count(bytes) * REC_SIZE) + ": an incomplete record of " +
            std::to_string(bytes.size() % REC_SIZE) + " bytes at the end is " + what);
}

// Reports the error itself, so on false a caller only has to return EXIT_INPUT. Only import lets a
// missing book count as empty, which is how a new book is begun.
bool Load(Streams &io, const std::string &path, std::string &bytes, bool missing_is_empty) {
    std::string error;
    if (LoadBook(path, bytes, missing_is_empty, error)) return true;
    io.Fail(EXIT_INPUT, path + ": cannot read the book: " + error);
    return false;
}

int List(Streams &io, const std::string &path) {
    std::string bytes;
    if (!Load(io, path, bytes, false)) return EXIT_INPUT;
    std::string text;
    const DATAREC *r = Records(bytes);
    for (size_t k = 0; k < Count(bytes); ++k) {
        std::vector<std::string> row = RecordRow(r[k]);
        text += std::to_string(k);
        // The tab goes before each field, so the record number is parted from the first field and
        // no tab ends the line.
        for (const std::string &field : row) text += '\t' + field;
        text += '\n';
    }
    io.out << Show(text);
    WarnTail(io, path, bytes, "not listed");
    // A write may sit in the stream's buffer, so success is judged after the flush; an error in
    // the earlier output shows here too.
    return io.out.flush() ? EXIT_DONE : io.Fail(EXIT_WRITE, "cannot write to standard output");
}

int Export(Streams &io, const Options &o, const std::string &path) {
    std::string bytes;
    if (!Load(io, path, bytes, false)) return EXIT_INPUT;
    std::string text;
    const CsvLayout layout = o.layout == CsvLayout::detect ? CsvLayout::ours : o.layout;
    if (o.format == Format::csv) AppendCsvHeader(text, layout);
    const DATAREC *r = Records(bytes);
    const size_t n = Count(bytes);
    RecordUids uids;
    // Records of equal names go out last first: import puts each new one ahead
    // of its equals, as the program's save does, and so rebuilds their order.
    for (size_t i = 0; i < n;) {
        // With the names A, B, B, C the runs are 0, 1 to 2, and 3, and the records go out as 0, 2,
        // 1, 3. This finds the end of the run by comparing with its first record.
        size_t j = i + 1;
        while (j < n && CompareNames(r[j].name, r[i].name) == 0) ++j;
        // Compares before it decrements, so k runs from j - 1 down to i, and the unsigned count
        // does not wrap inside the body even when i is 0.
        for (size_t k = j; k-- > i;) {
            if (o.format == Format::csv)
                AppendCsvEntry(text, RecordEntry(r[k]), layout);
            else
                AppendVcard(text, RecordEntry(r[k]), o.vcard4 ? VcardVersion::v4 : VcardVersion::v3, uids.Next(r[k]));
        }
        i = j;
    }
    // The exported text goes out as built, not through Show as the list does, so the file does not
    // depend on the terminal's encoding.
    io.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    WarnTail(io, path, bytes, "not exported");
    return io.out.flush() ? EXIT_DONE : io.Fail(EXIT_WRITE, "cannot write to standard output");
}

// Held from the read of the book to its replacement, as the program holds it
// for its own rewrites, so that neither writes over what the other just wrote.
class FolderLock {
public:
    // The constructor does not report a busy folder; callers must ask held() before they read the
    // book.
    explicit FolderLock(const std::string &book) : handle_(LockFolderOf(book.c_str())) {}
    // Releases the lock on every way out of a command, the early error returns included.
    // UnlockFolder is handed whatever LockFolderOf gave, LOCK_BUSY too.
    ~FolderLock() { UnlockFolder(handle_); }
    // A copy would unlock the same handle a second time.
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    // Any handle other than LOCK_BUSY counts as held.
    bool held() const { return handle_ != LOCK_BUSY; }

private:
    int handle_;
};

// Comes before the book has been read, so the message can promise that it is unchanged.
int NotLocked(Streams &io, const std::string &path) {
    return io.Fail(EXIT_WRITE, path + ": another program kept the book's folder locked; the book is unchanged");
}

// Works in a fixed order: read and convert all the input, report on it, lock, load the book, check
// the total, write once. Each return before the write leaves the book alone.
int Import(Streams &io, const Options &o, const std::string &file, const std::string &path) {
    // The input is read a piece at a time, and each entry becomes a record
    // as soon as it is read: memory holds the new records and a piece.
    std::ifstream opened;
    if (file != "-") {
        opened.open(file, std::ios::binary);
        if (!opened) return io.Fail(EXIT_INPUT, file + ": cannot read: " + std::strerror(errno));
    }
    // For standard input the file stream stays unopened. Chunks keeps a pointer to the stream, so
    // the stream has to be declared before it and outlive it.
    Chunks input(file == "-" ? io.in : opened);
    Converter converter;
    EntrySink take = [&](Entry &e) { converter.Add(e); };
    // What the reader says goes with what the conversion says, in input order.
    std::vector<std::string> &notes = converter.result().warnings;
    InputError error;
    bool valid = o.format == Format::csv ? CsvEntries(input, o.layout, take, notes, error)
                                         : ReadVcards(input, take, notes, error);
    // Tested before the reader's own verdict: input broken off by a read error could otherwise be
    // reported as badly formed, or taken as complete.
    if (input.failed()) return io.Fail(EXIT_INPUT, file + ": cannot read: " + std::strerror(errno) + "; nothing imported");
    if (!valid)
        return io.Fail(EXIT_INPUT, file + ": " + error.where + ", offset " + std::to_string(error.offset) + ": " +
                                       error.message + "; nothing imported");
    Conversion &c = converter.result();
    for (const std::string &w : c.warnings) io.Warn(file + ": " + w);
    // These are not refusals: the entries are imported with '?' in place of the characters, and
    // one warning sums up the whole input.
    if (c.missing > 0)
        io.Warn(file + ": " + Counted(static_cast<size_t>(c.missing), "character", "characters") + " in " +
                Counted(static_cast<size_t>(c.missing_entries), "entry", "entries") +
                (c.missing == 1 ? " has" : " have") + " no code page 437 form and became '?'");

    // Applies only when no entry was taken. If some were, the import goes on and the last line
    // counts the refused ones; input with no entries at all is not an error and reports 0
    // imported.
    if (c.records.empty() && c.refused > 0)
        return io.Fail(EXIT_INPUT, file + ": " + (c.refused == 1 ? "the one entry was" : "all " + std::to_string(c.refused) + " entries were") +
                                       " refused; nothing imported");
    // Taken only now, after the input has been read to its end, so slow standard input does not
    // keep the program out of the folder. It must come before the load, or the book could change
    // between the read and the write.
    FolderLock lock(path);
    if (!lock.held()) return NotLocked(io, path);
    std::string bytes;
    if (!Load(io, path, bytes, true)) return EXIT_INPUT;
    // The limit is checked on the sum before anything is written, so an import is taken whole or
    // not at all: 32760 records and 10 new ones make 32770, past 32767, and none of the 10 is
    // added.
    size_t total = Count(bytes) + c.records.size();
    if (total > static_cast<size_t>(MAX_RECORDS))
        return io.Fail(EXIT_INPUT, file + ": " + Counted(c.records.size(), "entry", "entries") + " would take " + path +
                                       " from " + std::to_string(Count(bytes)) + " to " + std::to_string(total) +
                                       " records, past " + std::to_string(MAX_RECORDS) + "; nothing imported");
    // With nothing to add, the book is not rewritten, and a missing one is not created.
    if (!c.records.empty()) {
        // Receives the error text when StoreFile fails, despite its name.
        std::string written;
        if (!StoreFile(path, PlaceOrder(bytes, c.records), written))
            return io.Fail(EXIT_WRITE, path + ": " + written + "; the book is unchanged");
    }
    io.out << Show(path + ": " + Counted(c.records.size(), "entry", "entries") + " imported" +
                   (c.refused == 0 ? "" : ", " + std::to_string(c.refused) + " refused") + "; the book holds " +
                   Counted(total, "record", "records") + "\n");
    return EXIT_DONE;
}

int Check(Streams &io, const std::string &path) {
    std::string bytes;
    if (!Load(io, path, bytes, false)) return EXIT_INPUT;
    // The lambda captures nothing, so it converts to the plain function pointer that CheckBook
    // takes.
    std::vector<Problem> problems = CheckBook(bytes, [](const std::string &s) { return Show(s); });
    std::string text;
    for (const Problem &p : problems) {
        text += path + ": ";
        // A record of -1 marks a problem of the book as a whole, which has an offset but no record
        // number.
        if (p.record >= 0) text += "record " + std::to_string(p.record) + ", ";
        text += "offset " + std::to_string(p.offset) + ": " + p.text + '\n';
    }
    if (problems.empty())
        text += path + ": " + Counted(Count(bytes), "record", "records") + ", no problems\n";
    else
        text += path + ": " + std::to_string(problems.size()) + (problems.size() == 1 ? " problem\n" : " problems\n");
    // Names in the messages have been through Show already, so the text is not passed through it
    // again.
    io.out << text;
    io.out.flush();
    return problems.empty() ? EXIT_DONE : EXIT_PROBLEMS;
}

// The lock spans the read and both writes. The order of the writes matters: what is taken out is
// stored in the side file before the book that lacks it replaces the old one, so at each moment
// one of the two files holds it.
int RepairCommand(Streams &io, const std::string &path) {
    FolderLock lock(path);
    if (!lock.held()) return NotLocked(io, path);
    std::string bytes;
    if (!Load(io, path, bytes, false)) return EXIT_INPUT;
    Repair r = RepairBook(bytes);
    // The list of changes says nothing of the tail or the excess, so all three must be empty
    // before the book counts as sound.
    if (r.changes.empty() && r.tail.empty() && r.excess.empty()) {
        io.out << path << ": nothing to repair\n";
        return EXIT_DONE;
    }
    // What the book cannot hold goes to BOOK.bad, never away.
    std::string bad = path + ".bad";
    // Keeps the order the bytes had in the book, so the incomplete record comes last and the whole
    // ones before it stay on 384-byte boundaries.
    std::string set_aside = r.excess + r.tail;
    std::string error;
    if (!set_aside.empty()) {
        // An existing side file may hold records from an earlier repair, so it is not overwritten;
        // the command stops before writing anything.
        if (pc::dos_exists(bad.c_str()))
            return io.Fail(EXIT_WRITE, bad + " is in the way of what the book cannot hold; move it first; the book is unchanged");
        if (!StoreFile(bad, set_aside, error)) return io.Fail(EXIT_WRITE, bad + ": " + error + "; the book is unchanged");
    }
    if (!StoreFile(path, r.book, error)) {
        // The old book still holds these bytes, and a side file left behind would block the next
        // repair. It was made by this run, as the test above found none.
        if (!set_aside.empty()) pc::dos_remove(bad.c_str());
        return io.Fail(EXIT_WRITE, path + ": " + error + "; the book is unchanged");
    }
    std::string text;
    for (const std::string &c : r.changes) text += path + ": " + c + '\n';
    // The mended book is as long as the records it kept, so its size is also the old offset of the
    // excess. With 32769 records and 100 bytes more, the excess is reported at 12582528 and the
    // tail at 12583296.
    if (!r.excess.empty())
        text += path + ": offset " + std::to_string(r.book.size()) + ": " +
                Counted(r.excess.size() / REC_SIZE, "record", "records") + " past the " + std::to_string(MAX_RECORDS) + "th moved to " + bad + '\n';
    if (!r.tail.empty())
        text += path + ": offset " + std::to_string(r.book.size() + r.excess.size()) + ": the incomplete record of " +
                std::to_string(r.tail.size()) + " bytes at the end moved to " + bad +
                (r.excess.empty() ? "" : ", after them") + '\n';
    io.out << Show(text);
    io.out.flush();
    return EXIT_DONE;
}

}  // namespace

// Options may stand before, between or after the words, as the words are only collected here and
// judged once the loop is over. Help and version answer as soon as they are met, so a mistake
// after them goes unreported, while one before them wins.
int BookMain(const std::vector<std::string> &args, std::istream &in, std::ostream &out, std::ostream &err) {
    Streams io{in, out, err};
    std::vector<std::string> words;
    Options o;
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // A lone '-' is a word, since import takes it for standard input. An empty argument is one
        // too, which keeps a[0] from being read on it; as a file name it is refused below.
        if (!options || a == "-" || a.empty() || a[0] != '-') {
            words.push_back(a);
            continue;
        }
        if (a == "--") {
            // From here on every argument is a word, so a file whose name begins with '-' can be
            // given.
            options = false;
        } else if (a == "-h" || a == "--help") {
            out << kHelp;
            return EXIT_DONE;
        } else if (a == "--version") {
            out << "talvero-book " TALVERO_VERSION "\n";
            return EXIT_DONE;
        } else if (a == "-f" || a == "--format" || a.rfind("--format=", 0) == 0) {
            std::string value;
            if (a.rfind("--format=", 0) == 0) {
                value = a.substr(9);
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like and steps past it, so the loop
                // does not see it again. When the option is repeated, the last format stands.
                value = args[++i];
            } else {
                return io.Usage("option " + a + " needs a format: csv or vcard");
            }
            if (value == "csv") o.format = Format::csv;
            else if (value == "vcard") o.format = Format::vcard;
            else return io.Usage("unknown format '" + value + "': csv or vcard");
        } else if (a == "--csv-layout" || a.rfind("--csv-layout=", 0) == 0) {
            std::string value;
            // The 13 characters are the option's name with its equals sign; what follows is the
            // layout, and an empty one is left to ParseCsvLayout to judge.
            if (a != "--csv-layout") value = a.substr(13);
            else if (i + 1 < args.size()) value = args[++i];
            else return io.Usage("option --csv-layout needs a layout: ours, google or abook");
            if (!ParseCsvLayout(value, o.layout)) return io.Usage("unknown CSV layout '" + value + "': ours, google or abook");
            o.layout_given = true;
        } else if (a == "--vcard4") {
            o.vcard4 = true;
        } else {
            return io.Usage("unknown option '" + a + "'");
        }
    }
    if (words.empty()) return io.Usage("no command given");
    const std::string command = words[0];
    words.erase(words.begin());
    // The count of files is exact, and takes_format makes a format required, not just allowed: one
    // is an error without it, the other with it.
    struct Shape { const char *name; size_t files; bool takes_format; const char *usage; };
    const Shape shapes[] = {
        {"list", 1, false, "list BOOK"},
        {"export", 1, true, "export --format csv|vcard BOOK"},
        {"import", 2, true, "import --format csv|vcard FILE BOOK"},
        {"check", 1, false, "check BOOK"},
        {"repair", 1, false, "repair BOOK"},
    };
    const Shape *shape = nullptr;
    for (const Shape &s : shapes)
        if (command == s.name) shape = &s;
    if (!shape) return io.Usage("unknown command '" + command + "'");
    if (words.size() != shape->files) return io.Usage(std::string("usage: talvero-book ") + shape->usage);
    if (shape->takes_format && o.format == Format::none)
        return io.Usage(std::string("the format is missing: talvero-book ") + shape->usage);
    if (!shape->takes_format && o.format != Format::none)
        return io.Usage(std::string(shape->name) + " takes no format");
    // Options that would have no effect are refused rather than ignored. This also catches the
    // layout given to list, check or repair, where the format is none by now.
    if (o.layout_given && o.format != Format::csv) return io.Usage("--csv-layout goes with --format csv");
    if (o.vcard4 && (o.format != Format::vcard || command != "export"))
        return io.Usage("--vcard4 goes with export --format vcard");
    // Checked before any command starts, so no file has been opened or locked yet.
    for (const std::string &w : words)
        if (w.empty()) return io.Usage("an empty file name");

    if (command == "list") return List(io, words[0]);
    if (command == "export") return Export(io, o, words[0]);
    if (command == "import") return Import(io, o, words[0], words[1]);
    if (command == "check") return Check(io, words[0]);
    // Needs no test, as the table admits five commands and four are handled above. A command added
    // to the table without a line of its own here would run the repair.
    return RepairCommand(io, words[0]);
}

}  // namespace book
