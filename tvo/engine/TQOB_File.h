// The store of the application's engine programs: each program travels
// inside the executable enciphered with a key of its own (one generated unit
// per program defines the bytes, the key and the record), is found by its
// file name and is written out deciphered to a private temporary file whose
// path goes on the engine's argument list.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// The temporary folder, relative to the documents directory.
extern const char* const TMP_DIR;

// Applies the key to the data in place, byte by byte, the key repeating
// every key_size bytes; applying it twice restores the data. Returns size.
// A key_size of 0 leaves the data as it is.
uint32_t xor_crypt(unsigned char* data, uint32_t size, const unsigned char* key, uint32_t key_size);

class TQOB_File
{
public:
    // Registers the record under its name (replacing a record of that name).
    TQOB_File(const char* name, unsigned char* data, uint32_t size, const unsigned char* key, uint32_t key_size);
    ~TQOB_File();
    TQOB_File(const TQOB_File&) = delete;
    TQOB_File& operator=(const TQOB_File&) = delete;

    // Built on first use, so records in any unit may register during static
    // initialisation whatever the units' order.
    static std::map<std::string, TQOB_File*>& file_map();
    static void register_file(TQOB_File* file);
    // The record registered under exactly this name, or null.
    static TQOB_File* get_file_with_filename(const char* name);

    // Writes the deciphered program to a new file (mode 0600) in the
    // documents directory's tmp folder (mode 0700) and returns its path; later
    // calls return the same path. Null, with a log line, when the folder or
    // the file cannot be made or written. The file is entered in
    // platform::exit_removals, so a process ended at once removes it.
    const char* write_to_tmpfile();

    const char* name() const { return m_name; }
    uint32_t size() const { return m_size; }
    // The program's bytes: enciphered until the first write_to_tmpfile.
    const unsigned char* data() const { return m_data; }
    bool deciphered() const { return m_deciphered; }

private:
    const char* m_name;
    unsigned char* m_data;
    uint32_t m_size;
    const unsigned char* m_key;
    uint32_t m_key_size;
    int m_descriptor = -1;
    bool m_deciphered = false;
    std::string m_path; // empty until written
};

// The tmp folder as a path, or "" when it is not a folder inside the
// documents directory (a link out of it, for instance).
std::string TQOB_tmp_dir();

// Empties the tmp folder and removes the entries of the documents directory
// whose names begin with "temp."; a failed removal is logged and skipped.
void TQOB_cleanUpTempfiles();
