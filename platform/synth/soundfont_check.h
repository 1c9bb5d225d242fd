#pragma once
// A SoundFont's structure, checked before FluidSynth reads it: a file that is damaged or cut
// short is refused with a reason, so the synthesizer can take the next one instead of going
// silent. Only the chunk headers and the preset data (pdta) are read, never the sample data, so
// a file of any size is checked in a few milliseconds (a reading of the index FluidSynth would
// make anyway).
//
// What is checked: "RIFF" with form "sfbk" and a size within the file; the lists INFO, sdta and
// pdta, each inside the file; the nine preset sub-chunks (phdr … shdr), each a whole number of
// its records; and every sample header's start, end and loop points inside the sample data
// (the smpl chunk's 16-bit samples; for a compressed sample of an .sf3, start and end inside the
// chunk's bytes).
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

namespace platform {

enum class SoundFontProblem {
    None,
    Unreadable,        // cannot be opened or read
    Empty,             // zero bytes
    NotSoundFont,      // not a RIFF file of form "sfbk"
    CutShort,          // a size points past the end of the file: `chunk`, `expected`, `actual`
    BadChunkHeader,    // no chunk header at byte `actual` (not four letters, or chunks without end)
    MissingChunk,      // `chunk` is not there
    BadChunkSize,      // `chunk` is not a whole number of its records, or smaller than its header
    TooLarge,          // the preset data is larger than kMostPresetBytes
    SampleOutsideData, // sample header `index` points past the sample data (`expected` samples)
};

struct SoundFontCheck {
    SoundFontProblem problem = SoundFontProblem::None;
    QByteArray chunk;     // the chunk concerned, e.g. "pdta", "shdr"
    qint64 expected = 0;  // CutShort: the bytes the sizes call for; SampleOutsideData: the samples there are
    qint64 actual = 0;    // CutShort: the bytes there are; SampleOutsideData: the offset found
    int index = -1;       // SampleOutsideData: the sample header, counted from 0
    bool ok() const { return problem == SoundFontProblem::None; }
};

// More preset data than any General MIDI SoundFont has (FluidR3's is 1 MB).
constexpr qint64 kMostPresetBytes = 64 * 1024 * 1024;

SoundFontCheck checkSoundFont(const QString& path);
// The same on an open, seekable device (read from its start).
SoundFontCheck checkSoundFont(QIODevice& device);

// The reason, for the user ("文件不完整…"); empty when the file passed.
QString describeSoundFontProblem(const SoundFontCheck& check);

}  // namespace platform
