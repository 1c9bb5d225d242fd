// The audio engine without a sound server: the lock-free ring it is built on, the null device it
// falls back to, mixing, the taps, the limiter, the fade at the end and pausing while idle.
#include <QtTest>
#include <atomic>
#include <cmath>
#include <thread>

#include "platform/audio/audio_engine.h"
#include "testing/manual_audio_driver.h"
#include "testing/signal_analysis.h"
#include "platform/audio/spsc_ring.h"

using namespace platform;
using namespace testing;
namespace an = testing::analysis;

namespace {

constexpr int kRate = 48000;

std::vector<float> sine(double hz, double amplitude, int frames, int phaseStart = 0) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v = float(amplitude * std::sin(2 * M_PI * hz * (i + phaseStart) / kRate));
        out[2 * i] = v;
        out[2 * i + 1] = -v;
    }
    return out;
}

AudioEngine::Options offline() {
    AudioEngine::Options options;
    options.driver = AudioEngine::Options::Driver::Offline;
    return options;
}

// Reads everything the tap holds.
std::vector<float> drain(AudioTap& tap) {
    std::vector<float> all, chunk(4096 * 2);
    while (std::size_t n = tap.read(chunk.data(), 4096)) all.insert(all.end(), chunk.begin(), chunk.begin() + n * 2);
    return all;
}

// Waits until the engine pauses. The limit is counted in the audio it renders, not on the test's
// clock: a machine under a sanitizer can fall far behind, and then the pause comes late by the
// clock though on time by the stream. An engine that never pauses keeps rendering and fails.
bool pausesWithin(const AudioEngine& engine, std::chrono::milliseconds audio) {
    const std::uint64_t limit = engine.framesRendered() + std::uint64_t(audio.count()) * kRate / 1000;
    QElapsedTimer stalled;  // a stream that renders nothing at all must not hang the test
    stalled.start();
    while (!engine.paused() && engine.framesRendered() < limit && stalled.elapsed() < 120000) QTest::qWait(10);
    return engine.paused();
}

// Silent and idle until poked from another thread; then renders a marker it counts.
class Sleeper final : public AudioSource {
public:
    void poke() {
        pending_.fetch_add(1);
        wakeAudio();
    }
    int rendered() const { return rendered_.load(); }
    void render(float* left, float*, int) noexcept override {
        if (pending_.load() > 0) {
            pending_.fetch_sub(1);
            left[0] += 0.5f;
            rendered_.fetch_add(1);
        }
    }
    bool idle() const noexcept override { return pending_.load() == 0; }

private:
    std::atomic<int> pending_{0};
    std::atomic<int> rendered_{0};
};

// A steady level whose preparation the test can hold; it counts what it renders, and any render at
// a rate it was not prepared for (the test says which rate the stream runs at).
class RateProbe final : public AudioSource {
public:
    std::atomic<int> preparedFor{0};
    std::atomic<int> streamRate{0};
    std::atomic<int> holdAt{0};         // prepare() for this rate waits until released
    std::atomic<bool> preparing{false};
    std::atomic<bool> released{false};
    std::atomic<int> renders{0};
    std::atomic<int> wrongRate{0};

    void prepare(int rate) override {
        if (rate == holdAt) {
            preparing = true;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!released && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        preparedFor = rate;
    }
    void render(float* left, float* right, int frames) noexcept override {
        renders.fetch_add(1);
        if (preparedFor != streamRate) wrongRate.fetch_add(1);
        for (int i = 0; i < frames; ++i) {
            left[i] += 0.5f;
            right[i] += 0.5f;
        }
    }
};

AudioEngine::Options manual(testing::ManualAudioDrivers& drivers) {
    AudioEngine::Options options;
    options.opener = drivers.opener();
    options.pauseWhenIdle = false;
    return options;
}

}  // namespace

class TestAudio : public QObject {
    Q_OBJECT

private slots:
    void ringKeepsOrderBetweenThreads() {
        // Odd sizes so that reads and writes straddle the wrap-around at every offset.
        SpscRing<std::uint32_t> ring(1000);
        constexpr std::uint32_t total = 2'000'000;
        std::thread producer([&] {
            std::uint32_t next = 0, batch[37];
            while (next < total) {
                const std::uint32_t n = std::min<std::uint32_t>(37, total - next);
                for (std::uint32_t i = 0; i < n; ++i) batch[i] = next + i;
                next += static_cast<std::uint32_t>(ring.write(batch, n));
            }
        });
        std::uint32_t expected = 0, batch[53];
        bool inOrder = true;
        while (expected < total && inOrder) {
            const std::size_t n = ring.read(batch, 53);
            for (std::size_t i = 0; i < n; ++i) inOrder = inOrder && batch[i] == expected++;
        }
        producer.join();
        QVERIFY(inOrder);
        QCOMPARE(ring.readAvailable(), std::size_t(0));
    }

    void ringRefusesWhatDoesNotFit() {
        SpscRing<int> ring(4);
        const int values[5] = {1, 2, 3, 4, 5};
        QCOMPARE(ring.write(values, 5), std::size_t(4));
        QVERIFY(!ring.push(6));
        QVERIFY(!ring.writeAll(values, 1));
        QCOMPARE(*ring.front(), 1);
        ring.pop();
        QVERIFY(ring.writeAll(values + 4, 1));
        int out[4];
        QCOMPARE(ring.read(out, 4), std::size_t(4));
        QCOMPARE(std::vector<int>(out, out + 4), (std::vector<int>{2, 3, 4, 5}));
    }

    void noServerMeansTheNullDevice() {
        // A PulseAudio address that leads nowhere and a JACK server that is not there (and must
        // not be started): the engine runs on the clock-paced null device instead.
        qputenv("PULSE_SERVER", "unix:/nonexistent/muyechan/native");
        qputenv("JACK_NO_START_SERVER", "1");
        qputenv("JACK_DEFAULT_SERVER", "muyechan-no-such-server");
        AudioEngine::Options options;
        options.order = {AudioBackend::PulseAudio, AudioBackend::Jack};
        options.input = true;
        AudioEngine engine(options);
        qunsetenv("PULSE_SERVER");
        QCOMPARE(engine.backend(), AudioBackend::Null);
        QVERIFY(!engine.inputActive());
        QVERIFY(!engine.setInputEnabled(true));

        // The same render path runs: a source's sound reaches the output tap.
        auto play = std::make_shared<PlaybackSource>();
        engine.outputTap().setEnabled(true);
        const auto tone = sine(440, 0.25, 4800);
        QCOMPARE(play->write(tone.data(), 4800), std::size_t(4800));
        engine.addSource(play);
        QTRY_VERIFY(play->playedFrames() >= 4800);
        const auto heard = an::channel(drain(engine.outputTap()), 2, 0);
        QVERIFY(an::peak(heard) > 0.2);
        const long start = an::firstAbove(heard, 0.01);
        QVERIFY(start >= 0);
        QCOMPARE(qRound(an::estimatePitch(heard.data() + start + 480, 2400, kRate)), 440);
        engine.removeSource(play);
    }

    void sourcesAreMixedAndTappedUnchanged() {
        AudioEngine engine(offline());
        auto a = std::make_shared<PlaybackSource>();
        auto b = std::make_shared<PlaybackSource>();
        const auto toneA = sine(300, 0.2, 1000), toneB = sine(700, 0.3, 600);
        a->write(toneA.data(), 1000);
        b->write(toneB.data(), 600);
        engine.addSource(a);
        engine.addSource(b);
        engine.outputTap().setEnabled(true);
        std::vector<float> out(1200 * 2);
        engine.renderOffline(out.data(), 1200);  // not a multiple of the slice: the last one is short
        QCOMPARE(drain(engine.outputTap()), out);
        double worst = 0;
        for (int i = 0; i < 1200 * 2; ++i) {
            const float expected = (i < 2000 ? toneA[i] : 0.0f) + (i < 1200 ? toneB[i] : 0.0f);
            worst = std::max(worst, double(std::fabs(out[i] - expected)));
        }
        QVERIFY2(worst < 1e-6, qPrintable(QString::number(worst)));  // below the limiter: untouched
        QCOMPARE(a->playedFrames(), std::uint64_t(1000));
        QCOMPARE(b->playedFrames(), std::uint64_t(600));

        // A cleared source plays nothing of what was queued; a removed one is not rendered at all.
        a->write(toneA.data(), 1000);
        a->requestClear();
        b->write(toneB.data(), 600);
        engine.removeSource(b);
        engine.renderOffline(out.data(), 1200);
        QCOMPARE(an::peak(out), 0.0);
        QCOMPARE(b->queuedFrames(), std::size_t(600));
    }

    void tapDropsRatherThanBlocks() {
        AudioEngine engine(offline());
        std::vector<float> out(kRate * 2);
        engine.renderOffline(out.data(), kRate);  // while disabled nothing piles up
        QCOMPARE(engine.outputTap().availableFrames(), std::size_t(0));
        engine.outputTap().setEnabled(true);
        for (int second = 0; second < 6; ++second) engine.renderOffline(out.data(), kRate);
        // Four seconds of room: the rest was dropped and counted, and the render never waited.
        QCOMPARE(engine.outputTap().availableFrames() + engine.outputTap().droppedFrames(), std::size_t(6 * kRate));
        QVERIFY(engine.outputTap().droppedFrames() > 0);
        // Turning it off and on starts afresh.
        engine.outputTap().setEnabled(false);
        engine.outputTap().setEnabled(true);
        QCOMPARE(engine.outputTap().availableFrames(), std::size_t(0));
    }

    void limiterKeepsPeaksBelowFullScaleAndRecovers() {
        AudioEngine engine(offline());
        auto play = std::make_shared<PlaybackSource>(kRate * 3);
        engine.addSource(play);
        const auto loud = sine(220, 3.0, kRate / 2);  // +9.5 dBFS
        const auto quiet = sine(220, 0.25, kRate * 2, kRate / 2);
        play->write(loud.data(), kRate / 2);
        play->write(quiet.data(), kRate * 2);
        std::vector<float> out(kRate * 5 / 2 * 2);
        engine.renderOffline(out.data(), kRate * 5 / 2);
        QVERIFY2(an::peak(out) <= 1.0, qPrintable(QString::number(an::peak(out))));
        QVERIFY(an::peak(out.data(), kRate) > 0.85);  // limited, not muted
        // A second after the loud part the quiet tone is back at its own level.
        QVERIFY(std::fabs(an::peak(out.data() + (kRate * 2) * 2, kRate / 10 * 2) - 0.25) < 0.01);
    }

    void pausesWhileIdleAndWakesForWhatComes() {
        AudioEngine::Options options;
        options.driver = AudioEngine::Options::Driver::Null;
        options.pauseAfter = std::chrono::milliseconds(250);
        AudioEngine engine(options);
        auto sleeper = std::make_shared<Sleeper>();
        engine.addSource(sleeper);
        QVERIFY(pausesWithin(engine, std::chrono::seconds(5)));
        QVERIFY(engine.running());
        // Paused: the count of rendered frames stops. A period already under way when it paused
        // may still finish, and a slow machine may be a few periods behind, so it is watched until
        // it holds still; one that never pauses keeps counting and fails here.
        std::uint64_t frames = 0;
        const auto holdsStill = [&] {
            const auto before = engine.framesRendered();
            QTest::qWait(60);
            frames = engine.framesRendered();
            return frames == before;
        };
        QTRY_VERIFY_WITH_TIMEOUT(holdsStill(), 3000);
        QVERIFY(engine.paused());

        // Something queued by a source starts the stream again, and it is rendered.
        sleeper->poke();
        QTRY_COMPARE(sleeper->rendered(), 1);
        QVERIFY(engine.framesRendered() > frames);

        // A tap turned on keeps the stream running however long everything stays silent.
        QVERIFY(pausesWithin(engine, std::chrono::seconds(3)));
        const auto pauses = engine.pauses();
        engine.outputTap().setEnabled(true);
        QTRY_VERIFY(!engine.paused());
        QTest::qWait(600);
        QVERIFY(!engine.paused());
        QCOMPARE(engine.pauses(), pauses);
        QVERIFY(!drain(engine.outputTap()).empty());
        engine.outputTap().setEnabled(false);
        QVERIFY(pausesWithin(engine, std::chrono::seconds(3)));

        // Many wakes from another thread while it pauses and resumes: none is lost.
        std::thread poker([&] {
            for (int i = 0; i < 200; ++i) {
                sleeper->poke();
                std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 3000));
                if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(400));
            }
        });
        poker.join();
        QTRY_COMPARE(sleeper->rendered(), 201);

        // Stopping a paused engine ends it at once, with nothing left running.
        QVERIFY(pausesWithin(engine, std::chrono::seconds(3)));
        engine.stop();
        QVERIFY(!engine.running());
        QVERIFY(!engine.paused());
    }

    void reopenedAtAnotherRateRetunesFirst() {
        // The server goes away and the one that answers runs at 44.1 kHz. Until the sources are
        // retuned the new stream plays silence and taps nothing; then they render at the new rate,
        // the fade-in lasts its 10 ms at that rate, and the tap says where the rate changed.
        testing::ManualAudioDrivers drivers({48000, 44100});
        AudioEngine engine(manual(drivers));
        auto probe = std::make_shared<RateProbe>();
        probe->streamRate = 48000;
        probe->holdAt = 44100;
        engine.addSource(probe);
        QCOMPARE(probe->preparedFor.load(), 48000);
        engine.outputTap().setEnabled(true);
        for (int i = 0; i < 8; ++i) drivers.render();

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ended; opening the sound output again")));
        drivers.lose();
        QTRY_VERIFY(probe->preparing.load());
        QCOMPARE(drivers.openRate(), 44100);
        probe->streamRate = 44100;
        const int renders = probe->renders;
        const auto tapped = engine.outputTap().availableFrames();
        for (int i = 0; i < 4; ++i) QCOMPARE(an::peak(drivers.render()), 0.0);
        QCOMPARE(probe->renders.load(), renders);
        QCOMPARE(engine.outputTap().availableFrames(), tapped);

        probe->released = true;
        QTRY_COMPARE(engine.reopenings(), std::uint64_t(1));
        QCOMPARE(engine.sampleRate(), 44100);
        std::vector<float> after;
        for (int i = 0; i < 4; ++i) {
            const auto period = drivers.render();
            after.insert(after.end(), period.begin(), period.end());
        }
        QVERIFY(probe->renders > renders);
        QCOMPARE(probe->wrongRate.load(), 0);
        const auto left = an::channel(after, 2, 0);
        const long start = an::firstAbove(left, 0.0);
        const long full = an::firstAbove(left, 0.5f * 0.9999f);
        QVERIFY2(std::abs(full - start - 441) <= 1, qPrintable(QStringLiteral("faded in over %1 frames").arg(full - start)));

        std::vector<float> chunk(4096 * 2);
        std::vector<int> rates;
        std::size_t at44 = 0;
        int rate = 0;
        while (std::size_t n = engine.outputTap().read(chunk.data(), 4096, &rate)) {
            if (rates.empty() || rates.back() != rate) rates.push_back(rate);
            if (rate == 44100) at44 += n;
        }
        QCOMPARE(rates, (std::vector<int>{48000, 44100}));
        QCOMPARE(at44, after.size() / 2);
    }

    void windowNeverWaitsForAReconnect() {
        // A reconnect that takes its server's time (PulseAudio's gives up after three seconds):
        // what the window calls meanwhile returns at once, and what it asked for holds afterwards.
        testing::ManualAudioDrivers drivers({48000});
        AudioEngine engine(manual(drivers));
        auto kept = std::make_shared<RateProbe>(), added = std::make_shared<RateProbe>();
        kept->streamRate = added->streamRate = 48000;
        engine.addSource(kept);
        drivers.hold();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ended; opening the sound output again")));
        drivers.lose();
        QTRY_VERIFY(drivers.openWaiting());

        std::atomic<bool> done{false};
        bool inputNow = true;
        std::thread window([&] {
            engine.addSource(added);
            engine.removeSource(kept);
            (void)engine.inputName();
            (void)engine.outputName();
            (void)engine.running();
            inputNow = engine.setInputEnabled(true);
            done = true;
        });
        // Generous: the calls take microseconds; the open stays blocked until released below.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool returnedFirst = done;
        QVERIFY(drivers.openWaiting());
        drivers.release();
        window.join();
        QVERIFY2(returnedFirst, "the window waited for the reconnect");
        QVERIFY(!inputNow);

        QTRY_COMPARE(engine.reopenings(), std::uint64_t(1));
        QVERIFY(engine.inputActive());  // the reopened stream took the wish made meanwhile
        const int keptRenders = kept->renders;
        for (int i = 0; i < 4; ++i) drivers.render();
        QVERIFY(added->renders > 0);
        QCOMPARE(kept->renders.load(), keptRenders);
    }

    void stopFadesOutWithoutAClick() {
        AudioEngine::Options options;
        options.driver = AudioEngine::Options::Driver::Null;
        AudioEngine engine(options);
        auto play = std::make_shared<PlaybackSource>(kRate * 4);
        const double hz = 440, amplitude = 0.5;
        const auto tone = sine(hz, amplitude, kRate * 4);
        play->write(tone.data(), kRate * 4);
        engine.outputTap().setEnabled(true);
        engine.addSource(play);
        QTRY_VERIFY(play->playedFrames() > kRate / 10);
        engine.stop();
        QVERIFY(!engine.running());
        const std::uint64_t played = play->playedFrames();
        const auto heard = an::channel(drain(engine.outputTap()), 2, 0);
        QVERIFY(heard.size() > kRate / 10);
        // It ends in silence, got there gradually (no step larger than the tone's own steepest
        // slope), and the stream stopped: nothing more is rendered.
        QVERIFY(std::fabs(heard.back()) < 1e-4);
        const double steepest = 2 * M_PI * hz * amplitude / kRate;
        double worst = 0;
        for (std::size_t i = 1; i < heard.size(); ++i) worst = std::max(worst, double(std::fabs(heard[i] - heard[i - 1])));
        QVERIFY2(worst <= steepest * 1.01, qPrintable(QStringLiteral("a step of %1").arg(worst)));
        QTest::qWait(50);
        QCOMPARE(play->playedFrames(), played);
    }
};

QTEST_GUILESS_MAIN(TestAudio)
#include "tst_audio.moc"
