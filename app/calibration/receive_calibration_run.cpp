/*
 * Turns the newest eight-channel frame into a receive calibration, and the result into console
 * lines for the operator. measureReceiveCalibration refuses a missing frame, a wrong channel
 * count, an empty direct path, an estimator error or a calibration that validateCalibration
 * rejects. Each refusal resets calibration to identity at carrierHz and puts a Chinese message in
 * problem. describeReceiveCalibration only formats what a run holds and does not look at ok.
 */
#include "receive_calibration_run.h"

#include <cmath>
#include <cstdio>

ReceiveCalibrationRun measureReceiveCalibration(const RadarFrame* frame, double carrierHz,
                                                std::chrono::system_clock::time_point now)
{
    ReceiveCalibrationRun run;
    // Identity at the carrier is the starting value, so the early returns below already carry it.
    run.calibration = ChannelCalibration::identity(carrierHz);
    if (!frame || frame->arrayChannels != NUM_CHANNELS) {
        run.problem = "接收校准未完成：还没有收到八个接收通道的数据帧（需要板卡在阵列模式下接收）";
        return run;
    }
    if (frame->directPath.empty()) {
        run.problem = "接收校准未完成：八通道数据帧中没有直达波";
        return run;
    }
    run.calibration = estimateReceiveCalibration(frame->directPath, carrierHz, now, &run.details);
    // The estimator reports failure through details.error, so its returned calibration is replaced
    // with identity here.
    if (!run.details.error.empty()) {
        run.problem = "接收校准未完成：" + run.details.error;
        run.calibration = ChannelCalibration::identity(carrierHz);
        return run;
    }
    const std::string invalid = validateCalibration(run.calibration);
    if (!invalid.empty()) {
        run.problem = "接收校准未完成：测得的通道增益不可用（" + invalid + "）";
        run.calibration = ChannelCalibration::identity(carrierHz);
        return run;
    }
    run.ok = true;
    return run;
}

std::vector<std::string> describeReceiveCalibration(const ReceiveCalibrationRun& run, std::size_t pulses)
{
    std::vector<std::string> lines;
    char text[160];
    // A non-finite SNR is reported as unknown instead of being printed as inf or nan.
    if (std::isfinite(run.details.snrDb))
        std::snprintf(text, sizeof text, "接收校准完成：中心频率 %.3f MHz，直达波 %zu 个脉冲，信噪比 %.1f dB",
                      run.calibration.centreFrequencyHz / 1e6, pulses, run.details.snrDb);
    else
        std::snprintf(text, sizeof text, "接收校准完成：中心频率 %.3f MHz，直达波 %zu 个脉冲，信噪比未知",
                      run.calibration.centreFrequencyHz / 1e6, pulses);
    lines.emplace_back(text);
    for (int c = 0; c < NUM_CHANNELS; ++c) {
        // Gain and phase print with a sign, e.g. "+0.50 dB" and "-12.3°".
        std::snprintf(text, sizeof text, "  通道 %d：增益 %+.2f dB，相位 %+.1f°", c,
                      run.calibration.gainDb[static_cast<std::size_t>(c)],
                      run.calibration.phaseDeg[static_cast<std::size_t>(c)]);
        lines.emplace_back(text);
    }
    return lines;
}
