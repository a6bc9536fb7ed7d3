/*
 * Turns a flash file into blocks that a caller pulls one at a time. LoadImageBytes checks the
 * bytes into locals and commits them to the members once they have passed, which also restarts the
 * block sequence. Each GetNextHeader call then puts the next block's header in m_header and its
 * payload in m_data and returns the header, so a caller has to take both before asking again. For
 * applications m_data has a second use: Load keeps the whole file image there and Save writes it
 * out, so handing out blocks replaces that image.
 */
#include "link/vars/flash_vars.h"

#include <algorithm>

#include "link/common/link_errors.h"
#include "link/files/file_replace.h"
#include "link/files/var_file_handle.h"
#include "link/common/byte_sum.h"
#include "link/vars/typed_var.h"
#include "platform/cursor.h"
#include "platform/user_files.h"

namespace qwlink {

namespace {

// Offsets from the start of the file. The 4-byte size at 74 is the end of the 78-byte header, so a
// flat image starts right behind it.
constexpr size_t kDeviceOffset = 48;
constexpr size_t kFormOffset = 10;
constexpr size_t kTextFormOffset = 11;
constexpr size_t kFlatSizeOffset = 74;
constexpr uint8_t kHexTextForm = 0x88;
constexpr uint8_t kOperatingSystemForm = 1;

constexpr uint8_t kPageKind = 0;
constexpr uint8_t kEdgeKind = 0x80;        // first and last block of an operating system
constexpr uint8_t kCertificateKind = 4;
constexpr uint32_t kWindowBase = 0x4000;

// The page goes above bit 16 and every page appears at the same window: page 5 gives 0x54000.
uint32_t PageAddress(size_t page) { return uint32_t(page) << 16 | kWindowBase; }

}  // namespace

// --- Shared -----------------------------------------------------------------------

CFlashImageVar::CFlashImageVar(const ModelProfile& profile, uint8_t type_byte)
    : CFileVar(profile), m_typeByte(type_byte) {
  // The object starts with a complete block header of data length 0. Its first byte is 10, because
  // the length field does not count its own 2 bytes.
  m_typeId = MakeTypeId(m_machine, type_byte);
  m_header.assign(kBlockHeaderSize, 0);
  m_header[0] = kBlockHeaderSize - 2;
  m_header[kEntryTypeOffset] = type_byte;
}

void CFlashImageVar::PutBlockHeader(uint16_t length, uint8_t kind, uint32_t address) {
  std::vector<uint8_t> h;
  // The fields add up to the 12 bytes: 2 + 2 + 1 + 2 + 1 + 4. A 128-byte application block starts
  // 0A 00 80 00 24.
  platform::ByteWriter(h).u16(kBlockHeaderSize - 2).u16(length).u8(m_typeByte).u16(0).u8(kind).u32(address);
  m_header = std::move(h);
}

HRESULT CFlashImageVar::LoadImage(const std::string& path) {
  std::vector<uint8_t> file;
  // A file that cannot be read is not an image this class can send.
  if (FAILED(ReadWholeFile(path, platform::UserFile::kFlashFile, file))) return LINK_E_NOT_VAR_FILE;
  return LoadImageBytes(file);
}

HRESULT CFlashImageVar::SetData(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  m_data.assign(bytes.begin(), bytes.end());
  return S_OK;
}

HRESULT CFlashImageVar::SetHeader(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return E_INVALIDARG;
  // Another length is neither a block header nor an entry header: not taken.
  if (!TakesHeaderOf(bytes.size())) return S_OK;
  // Reading this byte relies on the length test above, which has already turned away shorter
  // input.
  if (bytes[kEntryTypeOffset] != m_typeByte) return LINK_E_BAD_NAME;
  return CCalcVar::SetHeader(bytes);
}

bool CFlashImageVar::TakesHeaderOf(size_t length) const {
  return length == kBlockHeaderSize || length == m_profile.entry_header_size;
}

// Gaps in the table are passed over: with pages 0, 1 and 5 present, a search from 2 gives 5. The
// result must be compared with kHexPageCount before it is used as an index.
size_t CFlashImageVar::NextPage(const HexPageTable& pages, size_t from) {
  while (from < kHexPageCount && !pages.pages[from]) ++from;
  return from;
}

// --- CFlashAppVar ---------------------------------------------------------------------

CFlashAppVar::CFlashAppVar(const ModelProfile& profile) : CFlashImageVar(profile, 0x24) {}

HRESULT CFlashAppVar::SetNameText(OptText text) {
  if (!text) return LINK_E_NO_NAME;
  // The header's name field is not touched here; Init sets both.
  m_name = std::string(*text);
  return S_OK;
}

HRESULT CFlashAppVar::SetHeader(std::span<const uint8_t> bytes) {
  HRESULT hr = CFlashImageVar::SetHeader(bytes);
  if (FAILED(hr)) return hr;
  // The base class also answers S_OK for a length it does not take. Without this second test such
  // bytes would still change the memory type and be decoded as a name.
  if (!TakesHeaderOf(bytes.size())) return S_OK;
  // A block header has no name field, so the present name stays.
  if (bytes.size() != kBlockHeaderSize) m_name = DecodeUserName(bytes.subspan(kEntryNameOffset, kEntryNameSize), kEntryNameSize);
  m_memoryType = kArchivedFlag;
  return S_OK;
}

void CFlashAppVar::PutEntryHeader(std::string_view name) {
  const std::string_view cut = name.substr(0, kEntryNameSize);
  std::vector<uint8_t> header(m_profile.entry_header_size, 0);
  header[0] = static_cast<uint8_t>(m_profile.entry_header_size - 2);
  header[kEntryTypeOffset] = m_typeByte;
  std::copy(cut.begin(), cut.end(), header.begin() + kEntryNameOffset);
  if (m_profile.has_archive) header[kEntryFlagOffset] = kArchivedFlag;
  m_header = std::move(header);
  // The length is written into m_header, so this has to follow the move that replaces it.
  WriteDataLengthIntoHeader();
}

HRESULT CFlashAppVar::Init(OptText name) {
  if (!name) return S_OK;
  const std::string cut(name->substr(0, kEntryNameSize));
  PutEntryHeader(cut);
  m_name = cut;
  m_appName = cut;
  return S_OK;
}

HRESULT CFlashAppVar::LoadImageBytes(std::span<const uint8_t> file) {
  // Once byte 48 is known to exist, the form byte at 11 can be read as well.
  if (file.size() <= kDeviceOffset) return LINK_E_NOT_VAR_FILE;
  // Another model's application is not a file this model reads.
  if (file[kDeviceOffset] != m_profile.calc_machine_id) return LINK_E_NOT_VAR_FILE;
  HexPageTable pages;
  std::vector<uint8_t> image;
  std::string name;
  FlashHeaderInfo info;
  // A header that does not parse is no failure here; the application name is then empty.
  const bool has_header = SUCCEEDED(ParseFlashHeader(file, info));
  if (has_header) name = info.name;
  const bool flat = file[kTextFormOffset] != kHexTextForm;
  if (!flat) {
    // Text that reads well but fills no page is refused too, since it would give no block to send.
    if (ReadHexImageBytes(file, kHexApplication, nullptr, pages, nullptr, m_profile) != 0 || pages.Count() == 0)
      return LINK_E_NOT_VAR_FILE;
  } else {
    platform::ByteReader in(file);
    in.skip(kFlatSizeOffset);
    const uint32_t size = in.u32();
    // The size is bounded by the bytes that follow the header.
    if (!in.ok() || size == 0 || size > in.remaining()) return LINK_E_NOT_VAR_FILE;
    // The size was checked against the remaining bytes first, so a false size cannot cause a large
    // allocation. Bytes behind the image are ignored here; Load is stricter.
    auto bytes = in.bytes(size);
    image.assign(bytes.begin(), bytes.end());
  }
  // Everything read: the variable starts over with this image.
  m_flat = flat;
  m_pages = std::move(pages);
  m_image = std::move(image);
  m_appName = name;
  // A name set earlier, for example by Init, wins over the one in the file, while m_appName
  // follows the file.
  if (m_name.empty()) m_name = name;
  m_first = true;
  m_end = false;
  m_read = m_page = m_nextPage = 0;
  m_blocksSent = m_address = m_counter = 0;
  return S_OK;
}

std::span<const uint8_t> CFlashAppVar::GetNextHeader(int& more) {
  if (m_first) {
    // This header is seen by the caller when there is nothing to send; otherwise the block below
    // replaces it.
    PutBlockHeader(kBlock, kPageKind, 0);
    m_first = false;
  }
  const bool empty = m_flat ? m_image.empty() : NextPage(m_pages, 0) >= kHexPageCount;
  if (m_end || empty) {
    m_end = true;
    more = 0;
    return GetHeader();
  }
  // Zero means a new page begins. Flat pages follow each other and m_read counts from the start of
  // the image; HEX pages can have gaps and m_read counts from the start of the page.
  if (m_counter == 0) {
    if (m_flat) {
      m_page = m_nextPage++;
      m_read = m_page * kHexPageSize;
    } else {
      m_page = NextPage(m_pages, m_nextPage);
      m_nextPage = m_page + 1;
      m_read = 0;
    }
    m_address = PageAddress(m_page);
    m_counter = 1;
  }
  // The bytes of the block; a flat image's last block is filled with 0xFF.
  std::vector<uint8_t> block(kBlock, 0xFF);
  if (m_flat) {
    if (m_read < m_image.size())
      std::copy_n(m_image.begin() + m_read, std::min<size_t>(kBlock, m_image.size() - m_read), block.begin());
  } else {
    std::copy_n(m_pages.pages[m_page]->begin() + m_read, kBlock, block.begin());
  }
  PutBlockHeader(kBlock, kPageKind, m_address);
  SetData(block);
  ++m_blocksSent;

  // The end is worked out with the block itself, so that `more` is already 0 for the last one. A
  // flat image of 300 bytes ends with its third block (384 >= 300), which holds 44 image bytes and
  // 84 of fill. A HEX image ends after block 128 of a page that no other page follows.
  const bool last = m_flat ? size_t(m_blocksSent) * kBlock >= m_image.size()
                           : m_counter == kBlocksPerPage && NextPage(m_pages, m_nextPage) >= kHexPageCount;
  if (m_counter == kBlocksPerPage) {
    m_counter = 0;
  } else {
    ++m_counter;
    // Within page 1 the addresses run 0x14000, 0x14080 and so on up to 0x17F80.
    m_address += kBlock;
    m_read += kBlock;
  }
  m_end = last;
  more = last ? 0 : 1;
  return GetHeader();
}

HRESULT CFlashAppVar::SetData(std::span<const uint8_t> bytes) {
  // 0xFFFF is the largest length the header's 2-byte field can hold; longer data bypasses the base
  // class.
  if (bytes.size() <= 0xFFFF) return CCalcVar::SetData(bytes);
  m_data.assign(bytes.begin(), bytes.end());
  return S_OK;
}

HRESULT CFlashAppVar::Save(VarFileHandle& file) {
  if (m_data.empty()) return LINK_E_NO_HEADER;
  HRESULT hr = file.Rewind();
  if (FAILED(hr)) return hr;
  if (FAILED(hr = WriteFileChecked(file, m_data.data(), m_data.size()))) return hr;
  const uint16_t sum = ByteSum(m_data);
  // Low byte first, the order Load compares: a sum of 0x1234 is written as 34 12.
  const uint8_t bytes[2] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)};
  return WriteFileChecked(file, bytes, 2);
}

HRESULT CFlashAppVar::Load(VarFileHandle& file) {
  std::vector<uint8_t> bytes;
  HRESULT hr = file.ReadRest(platform::FactsOf(platform::UserFile::kFlashFile).limit, bytes);
  if (FAILED(hr)) return hr;
  FlashHeaderInfo info;
  if (FAILED(ParseFlashHeader(bytes, info))) return LINK_E_NOT_VAR_FILE;
  const size_t image_size = kFlashHeaderSize + size_t(info.text_length);
  const std::span<const uint8_t> image(bytes.data(), image_size);
  const std::span<const uint8_t> rest = std::span<const uint8_t>(bytes).subspan(image_size);
  if (!rest.empty()) {
    // Only the sum Save appends may follow; a second application's header
    // (a file of several) is not one variable.
    const uint16_t sum = ByteSum(image);
    if (rest.size() != 2 || rest[0] != uint8_t(sum) || rest[1] != uint8_t(sum >> 8)) return LINK_E_NOT_VAR_FILE;
  }
  // Last, as it is the one step that changes the variable on success.
  if (FAILED(hr = LoadImageBytes(image))) return hr;
  // The header is part of the data, so a later Save writes the same file image again.
  m_data.assign(image.begin(), image.end());
  // LoadImageBytes may have kept an older name, so the file's name is set here. m_data is filled
  // before PutEntryHeader because the header's length comes from it.
  m_name = info.name.substr(0, kEntryNameSize);
  m_appName = info.name;
  PutEntryHeader(m_name);  // (a length beyond 16 bits keeps only its low bits there)
  m_memoryType = kArchivedFlag;
  return S_OK;
}

uint32_t CFlashAppVar::GetBytes(std::vector<uint8_t>& out) const {
  out = m_data;
  return static_cast<uint32_t>(out.size());
}

// --- CBaseCodeVar -------------------------------------------------------------------

CBaseCodeVar::CBaseCodeVar(const ModelProfile& profile) : CFlashImageVar(profile, 0x23) {}

HRESULT CBaseCodeVar::LoadImageBytes(std::span<const uint8_t> file) {
  if (file.size() <= kDeviceOffset) return LINK_E_NOT_VAR_FILE;
  // The device byte is tested before the form byte, so another model's file is reported as such
  // whatever its form.
  if (file[kDeviceOffset] != m_profile.calc_machine_id) return LINK_E_NOT_VAR_FILE;
  if (file[kFormOffset] != kOperatingSystemForm) return E_FAIL;
  HexPageTable pages;
  std::vector<uint8_t> first, last;
  if (ReadHexImageBytes(file, kHexOperatingSystem, &first, pages, &last, m_profile) != 0) return LINK_E_NOT_VAR_FILE;
  m_pages = std::move(pages);
  m_firstBlock = std::move(first);
  m_lastBlock = std::move(last);
  // Resetting these lets a newly loaded image be sent from its first block, even after an earlier
  // one was sent completely.
  m_started = m_end = false;
  m_page = m_nextPage = 0;
  m_counter = 0;
  return S_OK;
}

std::span<const uint8_t> CBaseCodeVar::GetNextHeader(int& more) {
  // An empty first block means that no image has been loaded.
  if (m_end || m_firstBlock.empty()) {
    more = 0;
    return GetHeader();
  }
  more = 1;
  if (!m_started) {
    m_started = true;
    PutBlockHeader(kBlock, kEdgeKind, 0);
    SetData(m_firstBlock);
    return GetHeader();
  }
  // A page is looked for only at its start; in the middle of a page m_page stays.
  if (m_counter == 0) m_page = NextPage(m_pages, m_nextPage);
  // No page is left, so the closing block goes out, and m_end stops later calls.
  if (m_page >= kHexPageCount) {
    PutBlockHeader(kBlock, kEdgeKind, 0);
    SetData(m_lastBlock);
    m_end = true;
    more = 0;
    return GetHeader();
  }
  // Block 3 of page 2 starts at 768 (0x300) in the page and gets the address 0x24300.
  const size_t offset = size_t(m_counter) * kBlock;
  PutBlockHeader(kBlock, kPageKind, PageAddress(m_page) + uint32_t(offset));
  SetData(std::span<const uint8_t>(m_pages.pages[m_page]->data() + offset, kBlock));
  if (++m_counter == kBlocksPerPage) {
    m_counter = 0;
    m_nextPage = m_page + 1;
  }
  return GetHeader();
}

// --- CCertificateVar ----------------------------------------------------------------

CCertificateVar::CCertificateVar(const ModelProfile& profile) : CFlashImageVar(profile, 0x25) {}

HRESULT CCertificateVar::LoadImageBytes(std::span<const uint8_t> file) {
  // A certificate without a byte behind its header has no block to send.
  if (file.size() <= kFlashHeaderSize) return LINK_E_NOT_VAR_FILE;
  m_file.assign(file.begin(), file.end());
  m_read = kFlashHeaderSize;
  m_end = false;
  return S_OK;
}

std::span<const uint8_t> CCertificateVar::GetNextHeader(int& more) {
  if (m_end || m_read >= m_file.size()) {
    m_end = true;
    more = 0;
    return GetHeader();
  }
  PutBlockHeader(kBlock, kCertificateKind, kWindowBase);
  std::vector<uint8_t> block(kBlock, 0xFF);
  // A file of 400 bytes has 322 behind its header: one block of 232, then one with 90 bytes and
  // 142 of fill. The address stays the same for both.
  const size_t n = std::min<size_t>(kBlock, m_file.size() - m_read);
  std::copy_n(m_file.begin() + m_read, n, block.begin());
  SetData(block);
  m_read += n;
  m_end = m_read >= m_file.size();
  more = m_end ? 0 : 1;
  return GetHeader();
}

}  // namespace qwlink
