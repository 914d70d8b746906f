// Runs a fuzz target's function over files, without libFuzzer: each argument is a file or a
// folder whose files (other than those whose names start with a dot) are taken in name order.
// Regression runs of every build use it.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

bool listFolder(const std::string& path, std::vector<std::string>* files) {
#if defined(_WIN32)
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.')
            files->push_back(path + "\\" + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
#else
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;  // .keep holds an empty folder in the tree
        std::string file = path + "/" + entry->d_name;
        if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) files->push_back(file);
    }
    closedir(dir);
    return true;
#endif
}

bool readFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> inFolder;
        if (listFolder(argv[i], &inFolder)) {
            std::sort(inFolder.begin(), inFolder.end());
            files.insert(files.end(), inFolder.begin(), inFolder.end());
        } else {
            files.push_back(argv[i]);
        }
    }
    int count = 0;
    for (const std::string& path : files) {
        std::vector<uint8_t> bytes;
        if (!readFile(path, &bytes)) {
            fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++count;
    }
    if (count == 0) {
        fprintf(stderr, "no inputs\n");
        return 1;
    }
    printf("%d inputs ran\n", count);
    return 0;
}
