/*
 * Pulls one channel out of result files made of interleaved records. Each record holds
 * NUM_CHANNELS samples of DATA_POINT_SIZE bytes. copy_channel streams whole records in chunks,
 * keeps the chosen channel's bytes, and carries a partial record over to the next read.
 * extract_channel handles one input/output pair and reports the outcome. extract_channel_data
 * lists Result_Div_r by number, checks the channel, empties Result_Div, and writes one output per
 * input.
 */
#include "channel_extract.h"

#include "folder_listing.h"
#include "number_fields.h"
#include "zelt_constants.h"

#include <fstream>
#include <iostream>
#include <vector>

namespace {

// Bytes in one record, covering every channel's sample.
constexpr int kRecord = NUM_CHANNELS * DATA_POINT_SIZE;

bool validChannel(int c)
{
    return c >= 0 && c < NUM_CHANNELS;
}

const char kRangeError[] = "错误：通道编号必须在 0-7 之间！";

}  // namespace

bool copy_channel(std::istream& in, std::ostream& out, int channel, std::uint64_t& records,
                  std::uint64_t& leftover)
{
    // One chunk holds kRecordsPerChunk records; picked holds the one sample kept from each.
    constexpr std::size_t kRecordsPerChunk = 8192;
    std::vector<char> chunk(kRecordsPerChunk * kRecord);
    std::vector<char> picked(kRecordsPerChunk * DATA_POINT_SIZE);
    std::size_t carry = 0;
    records = 0;
    leftover = 0;
    for (;;) {
        // Reads after the carried bytes, so a record split across two reads is completed.
        in.read(chunk.data() + carry, static_cast<std::streamsize>(chunk.size() - carry));
        const std::size_t held = carry + static_cast<std::size_t>(in.gcount());
        const std::size_t whole = held / kRecord;
        for (std::size_t r = 0; r < whole; ++r)
            for (int b = 0; b < DATA_POINT_SIZE; ++b)
                picked[r * DATA_POINT_SIZE + b] = chunk[r * kRecord + channel * DATA_POINT_SIZE + b];
        out.write(picked.data(), static_cast<std::streamsize>(whole * DATA_POINT_SIZE));
        if (!out)
            return false;
        records += whole;
        // The tail shorter than one record moves to the front of the chunk.
        carry = held - whole * kRecord;
        std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(whole * kRecord),
                  chunk.begin() + static_cast<std::ptrdiff_t>(held), chunk.begin());
        // A short read at end of file still had its whole records processed above; what remains is
        // the trailing partial record.
        if (!in) {
            leftover = carry;
            return true;
        }
    }
}

void extract_channel(const std::string& name, const std::string& output, int channel)
{
    // Checked before any file is opened or created.
    if (!validChannel(channel)) {
        std::cerr << kRangeError << std::endl;
        return;
    }
    std::ifstream in("Result_Div_r/" + name, std::ios::binary);
    if (!in) {
        std::cerr << "无法打开输入文件: " << name << std::endl;
        return;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "无法创建输出文件: " << output << std::endl;
        return;
    }
    std::uint64_t records = 0, leftover = 0;
    const bool written = copy_channel(in, out, channel, records, leftover);
    // Closed before the check, so a failure while flushing is also caught.
    out.close();
    if (!written || !out) {
        std::cerr << "写入输出文件失败: " << output << std::endl;
        return;
    }
    // A dropped tail is only reported; the extraction still counts as done.
    if (leftover)
        std::cerr << "文件 " << name << " 末尾 " << leftover << " 字节不足一个采样时刻，已丢弃。"
                  << std::endl;
    std::cout << "通道 " << channel << " 数据提取完成，已存入 " << output << std::endl;
}

void extract_channel_data(const QString& channelText)
{
    std::vector<std::string> names;
    if (!list_files_by_number(
            "Result_Div_r",
            [](const std::string& n) {
                // Needs the "Result_" prefix and ".bin" anywhere in the name.
                return n.rfind("Result_", 0) == 0 && n.find(".bin") != std::string::npos;
            },
            extract_number_from_filename_div, names))
        return;
    bool ok = false;
    // An entry that is not a decimal integer falls back to channel 0.
    int channel = channelText.toInt(&ok, 10);
    if (ok) {
        std::cout << "Channel is " << channel << std::endl;
    } else {
        std::cout << "Failed" << std::endl;
        channel = 0;
    }
    // Emptying Result_Div for a channel that cannot be extracted would throw
    // away the last results for nothing.
    if (!validChannel(channel)) {
        std::cerr << kRangeError << std::endl;
        return;
    }
    if (!ensure_folder("Result_Div", "无法创建 Result_Div 文件夹！", "Creat Result_Div OK "))
        return;
    if (!clear_regular_files("Result_Div"))
        return;
    // The output index i is the file's position in the numbered listing, not the number in its
    // name.
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::cout << "filename is " << names[i] << std::endl;
        extract_channel(names[i],
                        "Result_Div/Result_" + std::to_string(i) + "_channel_" +
                            std::to_string(channel) + ".bin",
                        channel);
    }
}
