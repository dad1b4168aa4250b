#pragma once
// The CSV file on disk, written through a buffer. A failed write or flush ends the file:
// later writes are refused, and Close reports it.

#include "CsvOutput.h"

#include <memory>
#include <string>
#include <vector>

namespace teedesk {

class CsvFile final : public CsvOutput {
public:
    // Created anew, write-only (read access would keep a pipe from ever reporting that its
    // reader left); an existing file is truncated.
    // Null, with the system's reason in `error`, when it can't be created.
    static std::unique_ptr<CsvFile> Create(const std::string& path, std::string* error = nullptr);

    // Writes to an open descriptor (a temporary file, for instance); Close closes it only when
    // `closeDescriptor`, so its owner can sync it before it goes.
    explicit CsvFile(int descriptor, bool closeDescriptor = true);
    ~CsvFile() override;

    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    bool Write(std::string_view bytes) override;
    bool Close() override;
    bool isOpen() const override { return descriptor_ >= 0; }
    bool Flush() override;

private:
    bool WriteAll(const char* data, size_t size);

    int descriptor_;
    const bool closeDescriptor_;
    bool failed_ = false;
    bool closeResult_ = false;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

} // namespace teedesk
