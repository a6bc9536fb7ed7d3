#pragma once
// The flash images: an application (FlashApp), an operating-system image
// (BaseCode) and a certificate, read from their files with LoadImage. They do
// not go out as one data block: the send transactions ask GetNextHeader for
// one block after another, each described by a 12-byte block header
//   0A 00, data length (2), type byte, 0 0, kind byte, block address (4)
// with the page number in bits 16-23 of the address and 0x4000 plus the
// offset in the page in bits 0-15. `more` answers 1 while blocks follow the
// one handed out and 0 with the last; calls after the last hand out nothing new.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/files/intel_hex.h"
#include "link/vars/file_var.h"

namespace qwlink {

inline constexpr size_t kBlockHeaderSize = 12;

class CFlashImageVar : public CFileVar {
 public:
  // Reads the file and hands its bytes to LoadImageBytes; a file that cannot
  // be read is LINK_E_NOT_VAR_FILE.
  HRESULT LoadImage(const std::string& path) final;
  // The image from the bytes of a file; a failure leaves the image loaded before.
  virtual HRESULT LoadImageBytes(std::span<const uint8_t> file) = 0;

  // Images are named by their files: the name is not taken (S_FALSE).
  HRESULT SetNameText(OptText) override { return S_FALSE; }
  // A block header, or an entry header as a listing reports the image, of
  // the class's type (LINK_E_BAD_NAME otherwise); copied as it is. Bytes of
  // any other length are not taken (S_OK, nothing changes).
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  // Replaces the data (a block); the header stays as it is.
  HRESULT SetData(std::span<const uint8_t> bytes) override;

 protected:
  CFlashImageVar(const ModelProfile& profile, uint8_t type_byte);

  // A header of `length` bytes is a block header or an entry header of the
  // model: SetHeader takes no other.
  bool TakesHeaderOf(size_t length) const;
  // The 12-byte header of a block of `length` bytes.
  void PutBlockHeader(uint16_t length, uint8_t kind, uint32_t address);
  // The next page at or after `from` that the table holds, or kHexPageCount.
  static size_t NextPage(const HexPageTable& pages, size_t from);

  uint8_t m_typeByte;
  bool m_end = false;
};

class CFlashAppVar : public CFlashImageVar {
 public:
  explicit CFlashAppVar(const ModelProfile& profile);

  // An application file: Intel HEX text behind its header (form byte 0x88),
  // or a flat image of the length the header gives. A missing, short or empty
  // file, or one with another model's device byte, is LINK_E_NOT_VAR_FILE.
  HRESULT LoadImageBytes(std::span<const uint8_t> file) override;
  std::span<const uint8_t> GetNextHeader(int& more) override;

  // Stores the name as it is.
  HRESULT SetNameText(OptText text) override;
  // An entry header also gives the name; the memory type becomes archived.
  HRESULT SetHeader(std::span<const uint8_t> bytes) override;
  // A block, or a received application's whole file image, which may exceed
  // the 16-bit length field (the header then keeps its length).
  HRESULT SetData(std::span<const uint8_t> bytes) override;
  // The data (a received application's whole file image) and its 2-byte sum,
  // without file or entry header.
  HRESULT Save(VarFileHandle& file) override;
  // Reads what Save writes: an application file (its 78-byte header and the
  // text or flat image whose length the header gives), followed by nothing
  // or by the 2-byte sum of those bytes. The file image becomes the data, the
  // header's name the name, and its pages the blocks to send. Anything else
  // (other trailing bytes, a wrong sum, an image LoadImageBytes refuses) is
  // LINK_E_NOT_VAR_FILE, and the variable stays as it was.
  HRESULT Load(VarFileHandle& file) override;
  // A copy of the data: the application's file image.
  uint32_t GetBytes(std::vector<uint8_t>& out) const override;
  std::string GetTypeName() const override { return "FlashApp"; }

  // The name (cut to the 8 bytes of the name field) becomes the name, the
  // application name and the header's name field.
  HRESULT Init(OptText name);
  const std::string& GetAppName() const { return m_appName; }

 private:
  static constexpr uint16_t kBlock = 128;
  static constexpr uint32_t kBlocksPerPage = kHexPageSize / kBlock;

  // Before the first block the variable describes itself with an entry
  // header: the name (at most 8 bytes) in its name field, archived.
  void PutEntryHeader(std::string_view name);

  bool m_flat = false;
  bool m_first = true;
  HexPageTable m_pages;
  std::vector<uint8_t> m_image;  // flat form
  size_t m_read = 0;             // offset of the next block in the image or its page
  size_t m_page = 0;             // the page being sent
  size_t m_nextPage = 0;         // where the search for the next page starts
  uint32_t m_blocksSent = 0;
  uint32_t m_address = 0;
  uint32_t m_counter = 0;  // block within the page, 1-128; 0 before a page starts
  std::string m_appName;
};

class CBaseCodeVar : public CFlashImageVar {
 public:
  explicit CBaseCodeVar(const ModelProfile& profile);

  // An operating-system file: the model's device byte (another model's file
  // is LINK_E_NOT_VAR_FILE) and form byte 1 (E_FAIL otherwise), Intel HEX
  // text with its first and last blocks (LINK_E_NOT_VAR_FILE when it cannot
  // be read).
  HRESULT LoadImageBytes(std::span<const uint8_t> file) override;
  // First block (kind 0x80, address 0), the pages in 256-byte blocks, last
  // block (kind 0x80, address 0).
  std::span<const uint8_t> GetNextHeader(int& more) override;
  std::string GetTypeName() const override { return "BaseCode"; }

 private:
  static constexpr uint16_t kBlock = 256;
  static constexpr uint32_t kBlocksPerPage = kHexPageSize / kBlock;

  bool m_started = false;
  HexPageTable m_pages;
  std::vector<uint8_t> m_firstBlock, m_lastBlock;
  size_t m_page = 0;
  size_t m_nextPage = 0;
  uint32_t m_counter = 0;
};

class CCertificateVar : public CFlashImageVar {
 public:
  explicit CCertificateVar(const ModelProfile& profile);

  // The whole file; its blocks start behind the 78-byte header. A file of 78
  // bytes or less has no block and is LINK_E_NOT_VAR_FILE.
  HRESULT LoadImageBytes(std::span<const uint8_t> file) override;
  // 232-byte blocks, all under one header; the last is filled with 0xFF.
  std::span<const uint8_t> GetNextHeader(int& more) override;
  std::string GetTypeName() const override { return "Certificate"; }

 private:
  static constexpr uint16_t kBlock = 232;

  std::vector<uint8_t> m_file;
  size_t m_read = kFlashHeaderSize;
};

}  // namespace qwlink
