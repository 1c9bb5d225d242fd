<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CommandLine</name>
    <message>
        <source>muyechan (木叶蝉电子琴) %1
</source>
        <translation>muyechan (Muyechan Keyboard) %1
</translation>
    </message>
    <message>
        <source>muyechan：%1
请用 muyechan --help 查看可用的选项。
</source>
        <translation>muyechan: %1
See muyechan --help for the options there are.
</translation>
    </message>
    <message>
        <source>不认识的选项“%1%2”。</source>
        <translation>Unknown option &quot;%1%2&quot;.</translation>
    </message>
    <message>
        <source>选项缺少它的值（%1）。</source>
        <translation>An option is missing its value (%1).</translation>
    </message>
    <message>
        <source>不认识的参数“%1”。</source>
        <translation>Unknown argument &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>找不到 SoundFont 文件“%1”，或者没有读取权限。</source>
        <translation>The SoundFont file &quot;%1&quot; cannot be found or cannot be read.</translation>
    </message>
    <message>
        <source>--audio 只能是 pipewire、pulse、alsa、jack 或 null，不能是“%1”。</source>
        <translation>--audio must be pipewire, pulse, alsa, jack or null, not &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>--midi-out 需要一个端口名称。</source>
        <translation>--midi-out needs the name of a port.</translation>
    </message>
    <message>
        <source>还需要写出的文件名。</source>
        <translation>The name of the file to write is missing.</translation>
    </message>
    <message>
        <source>--speed 是速度列表的序号 0–%1，不能是“%2”。</source>
        <translation>--speed is an index into the speed list, 0-%1, not &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>--instrument 是音色列表的序号 0–127，不能是“%1”。</source>
        <translation>--instrument is an index into the instrument list, 0-127, not &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>--track 是从 1 数起的音轨序号，不能是“%1”。</source>
        <translation>--track is a track number counted from 1, not &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>用法：muyechan [选项]
木叶蝉电子琴：把电脑变成一件可以演奏的 General MIDI 乐器。

选项：
  -h, --help               显示这段说明后退出
  -v, --version            显示版本后退出
  --soundfont 文件         内置合成器使用这个 SoundFont（.sf2 或 .sf3）
  --audio 输出             声音输出：pipewire、pulse、alsa、jack 或 null（静音）；
                           默认依次尝试 pipewire、pulse、alsa、jack
  --midi-out 名称          启动时打开名称中含有这些文字的 MIDI 输出端口
  --midi-in 名称           只听名称中含有这些文字的 MIDI 输入（可以写多次，也可以是
                           音序器等程序）；默认听所有 MIDI 键盘。选择会记住
  --portable               乐谱记录、音频记录和 gif格式乐谱 放在程序所在的文件夹中

文件：乐谱记录、音频记录和 gif格式乐谱 在音乐文件夹的“木叶蝉电子琴”中
（例如 ~/Music/木叶蝉电子琴）；没有保存的演奏和录音在 ~/.local/state/muyechan 中，
程序意外结束后下次启动时自动找回。
</source>
        <translation>Usage: muyechan [options]
Muyechan Keyboard: turns the computer into a General MIDI instrument to play.

Options:
  -h, --help               show this text and quit
  -v, --version            show the version and quit
  --soundfont FILE         the built-in synthesizer uses this SoundFont (.sf2 or .sf3)
  --audio OUTPUT           sound output: pipewire, pulse, alsa, jack or null (silent); by
                           default pipewire, pulse, alsa, jack are tried in turn
  --midi-out NAME          open the MIDI output port whose name contains NAME at start
  --midi-in NAME           listen only to the MIDI inputs whose names contain NAME (may be
                           given more than once, programs such as sequencers too); by
                           default every MIDI keyboard is heard. The choice is remembered
  --portable               keep 乐谱记录, 音频记录 and gif格式乐谱 in the program&apos;s folder

Files: 乐谱记录 (score records), 音频记录 (recordings) and gif格式乐谱 (score sheets) are in
&quot;木叶蝉电子琴&quot; in the music folder (for example ~/Music/木叶蝉电子琴); a take or recording
not yet saved is kept in ~/.local/state/muyechan and recovered at the next start after
the program ended unexpectedly.
</translation>
    </message>
    <message>
        <source>--midi-in 需要一个输入的名称。</source>
        <translation>--midi-in needs the name of an input.</translation>
    </message>
    <message>
        <source>--meter 要写成 4/4、3/4、6/8 这样，不能是“%1”。</source>
        <translation>--meter is written like 4/4, 3/4 or 6/8, not &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>--export-midi、--import-midi、--render、--import-jianpu、--export-jianpu 和 --render-jianpu 一次只能用一个。</source>
        <translation>Only one of --export-midi, --import-midi, --render, --import-jianpu, --export-jianpu and --render-jianpu at a time.</translation>
    </message>
    <message>
        <source>
不开窗口处理乐谱文件（成功时退出码 0，输入有误时 2）：
  --export-midi 乐谱.txt 输出.mid
                           把乐谱导出为 MIDI 文件（0 型，第 1 通道）
  --import-midi 输入.mid 乐谱.txt
                           把 MIDI 文件的旋律导入为乐谱，选定的调写在标准输出上
  --render 乐谱.txt 输出.wav|.flac|.ogg
                           用内置合成器把乐谱生成音频文件
  --speed N                速度列表的第 N 项（0 是“60 拍/分”，12 是“120拍/分”）；
                           默认 6，即“90 拍/分”
  --key 调                 C、C#、Db、D … Bb、B；默认 C（导入时调由音符决定，相同时取这个）
  --instrument K           开始时的音色，音色列表的第 K 项（0–127）；默认 0
  --track N                导入第 N 个音轨；默认最像旋律的音轨（写在标准输出上）
  --import-jianpu 简谱.txt 乐谱.txt
                           把简谱文本导入为乐谱，选定的调和速度写在标准输出上
  --export-jianpu 乐谱.txt 简谱.txt
                           把乐谱导出为简谱文本（用 --key、--speed 和 --meter）
  --render-jianpu 简谱.txt 输出.pdf|.svg|.png
                           把简谱（或乐谱）排成简谱图
  --meter 拍号             导出简谱的拍号，例如 3/4；默认 4/4
</source>
        <translation>
Score files without a window (exit status 0 on success, 2 for bad input):
  --export-midi SCORE.txt OUT.mid
                           export the score as a MIDI file (type 0, channel 1)
  --import-midi IN.mid SCORE.txt
                           import the melody of a MIDI file as a score; the key chosen
                           is written on standard output
  --render SCORE.txt OUT.wav|.flac|.ogg
                           render the score to an audio file with the built-in synthesizer
  --speed N                entry N of the speed list (0 is &quot;60 BPM&quot;, 12 is &quot;120 BPM&quot;);
                           default 6, &quot;90 BPM&quot;
  --key KEY                C, C#, Db, D ... Bb, B; default C (an import chooses the key from the
                           notes, this one when it is a tie)
  --instrument K           the instrument at the start, entry K of the list (0-127);
                           default 0
  --track N                import track N; default the track most like a melody (written
                           on standard output)
  --import-jianpu IN.txt SCORE.txt
                           import numbered notation text as a score; the key and speed
                           chosen are written on standard output
  --export-jianpu SCORE.txt OUT.txt
                           export the score as numbered notation text (with --key,
                           --speed and --meter)
  --render-jianpu IN.txt OUT.pdf|.svg|.png
                           typeset numbered notation (or a score) as a sheet
  --meter METER            the meter of the exported numbered notation, e.g. 3/4;
                           default 4/4
</translation>
    </message>
    <message>
        <source>--key 是 C、C#、Db、D … Bb、B 这样的调名，不能是“%1”。</source>
        <translation>--key is a key name such as C, C#, Db, D ... Bb, B, not &quot;%1&quot;.</translation>
    </message>
</context>
<context>
    <name>CrashRecovery</name>
    <message>
        <source>录音“%1”没能保存到“%2”，它仍在“%3”中，下次启动时会再试。</source>
        <translation>The recording &quot;%1&quot; could not be saved as &quot;%2&quot;. It is still in &quot;%3&quot; and will be tried again at the next start.</translation>
    </message>
    <message>
        <source>上次程序没有正常退出。</source>
        <translation>The program did not end normally last time.</translation>
    </message>
    <message>
        <source>没有保存的演奏记录已经找回，保存为“%1”。</source>
        <translation>The take that was not saved has been recovered and saved as &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>没有保存的录音已经找回，保存为“%1”。</source>
        <translation>The recording that was not saved has been recovered and saved as &quot;%1&quot;.</translation>
    </message>
</context>
<context>
    <name>FileDialog</name>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
</context>
<context>
    <name>FileDrop</name>
    <message>
        <source>一次只能拖入一个文件。</source>
        <translation>Drop one file at a time.</translation>
    </message>
    <message>
        <source>“%1”是文件夹。请拖入一个文件。</source>
        <translation>&quot;%1&quot; is a folder. Drop a file.</translation>
    </message>
    <message>
        <source>找不到文件“%1”。</source>
        <translation>The file &quot;%1&quot; cannot be found.</translation>
    </message>
    <message>
        <source>“%1”不是普通文件。</source>
        <translation>&quot;%1&quot; is not a regular file.</translation>
    </message>
    <message>
        <source>正在演奏乐谱，不能导入“%1”。请先暂停演奏。</source>
        <translation>A score is being played: &quot;%1&quot; cannot be imported now. Pause the performance first.</translation>
    </message>
    <message>
        <source>现在不能显示乐谱“%1”：请先结束自动演奏或键盘演奏。</source>
        <translation>The sheet &quot;%1&quot; cannot be shown now: end the automatic or keyboard performance first.</translation>
    </message>
    <message>
        <source>不能打开“%1”。可以拖入的是 MIDI 文件（.mid）、简谱或乐谱文本（.txt）、录音（.wav）、乐谱图片或 PDF。</source>
        <translation>&quot;%1&quot; cannot be opened. Files that can be dropped here are MIDI files (.mid), numbered notation or score text (.txt), recordings (.wav), and sheet pictures or PDFs.</translation>
    </message>
    <message>
        <source>“%1”里没有乐谱。</source>
        <translation>&quot;%1&quot; holds no score.</translation>
    </message>
    <message>
        <source>正在录音，不能播放“%1”。请先停止录音。</source>
        <translation>Recording is under way: &quot;%1&quot; cannot be played. Stop recording first.</translation>
    </message>
    <message>
        <source>“%1”不是能播放的 WAV 录音。</source>
        <translation>&quot;%1&quot; is not a WAV recording that can be played.</translation>
    </message>
</context>
<context>
    <name>Form1</name>
    <message>
        <source>木叶蝉电子琴</source>
        <translation>Muyechan Keyboard</translation>
    </message>
    <message>
        <source>保存乐谱</source>
        <translation>Save score</translation>
    </message>
    <message>
        <source>暂停演奏</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>乐谱显示与编辑窗口</source>
        <translation>Score: view and edit</translation>
    </message>
    <message>
        <source>消    音    板</source>
        <translation>M  U  T  E     P  A  D</translation>
    </message>
    <message>
        <source>木叶蝉电子琴_V4.1</source>
        <translation>Muyechan Keyboard_V4.1</translation>
    </message>
    <message>
        <source>退 出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>退出程序！</source>
        <translation>Quit the program!</translation>
    </message>
    <message>
        <source>帮 助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>查看使用方法和技巧！</source>
        <translation>How to use it, with tips!</translation>
    </message>
    <message>
        <source>录音机开</source>
        <translation>Recorder on</translation>
    </message>
    <message>
        <source>把自动演奏或键盘演奏的音乐录制为wav音频文件！</source>
        <translation>Record what is played automatically or on the keyboard as a WAV audio file!</translation>
    </message>
    <message>
        <source>显示乐谱</source>
        <translation>Score sheet</translation>
    </message>
    <message>
        <source>使用具有乐谱显示功能的窗口进行演奏！</source>
        <translation>Play in the window that shows a score sheet!</translation>
    </message>
    <message>
        <source>自动演奏</source>
        <translation>Autoplay</translation>
    </message>
    <message>
        <source>自动演奏已经记录的乐谱文件！</source>
        <translation>Play a saved score record automatically!</translation>
    </message>
    <message>
        <source>键盘演奏</source>
        <translation>Keyboard</translation>
    </message>
    <message>
        <source>用电脑键盘进行音乐演奏！</source>
        <translation>Play music on the computer keyboard!</translation>
    </message>
    <message>
        <source>音调</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>乐器</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>鼠标演奏</source>
        <translation>Mouse</translation>
    </message>
    <message>
        <source>演奏记录窗</source>
        <translation>your take appears here</translation>
    </message>
    <message>
        <source>找不到名称中含有“%1”的 MIDI 输出端口，仍使用%2。</source>
        <translation>No MIDI output port has &quot;%1&quot; in its name; %2 is still used.</translation>
    </message>
    <message>
        <source>设置没能保存到“%1”（磁盘已满，或者这个文件夹不能写入）。这次改的设置下次启动时不会记得；原来的设置都还在。</source>
        <translation>The settings could not be saved to &quot;%1&quot; (the disk is full, or the folder cannot be written). What was changed this time will not be remembered at the next start; the settings from before are all kept.</translation>
    </message>
    <message>
        <source>上次使用的 MIDI 输出设备“%1”现在找不到了，已改用“%2”。</source>
        <translation>The MIDI output device used last time, &quot;%1&quot;, cannot be found now; &quot;%2&quot; is used instead.</translation>
    </message>
    <message>
        <source>当前：%1分%2秒</source>
        <translation>Now: %1 min %2 s</translation>
    </message>
    <message>
        <source>正在保存：%1%</source>
        <translation>Saving: %1%</translation>
    </message>
    <message>
        <source>外接 MIDI 设备的声音不经过本程序，录音机只能录下麦克风（录音输入设备）收到的声音！</source>
        <translation>The sound of an external MIDI device does not pass through this program: the recorder can only record what the microphone (the recording input) hears!</translation>
    </message>
    <message>
        <source>录音机关</source>
        <translation>Recorder off</translation>
    </message>
    <message>
        <source>没有录音!</source>
        <translation>Nothing recorded!</translation>
    </message>
    <message>
        <source>停止演奏</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>特别提示</source>
        <translation>Please note</translation>
    </message>
    <message>
        <source>从光标处演奏</source>
        <translation>Play from cursor</translation>
    </message>
    <message>
        <source>你已经运行这个应用程序了！</source>
        <translation>This program is already running!</translation>
    </message>
    <message>
        <source>MIDI 输入</source>
        <translation>MIDI input</translation>
    </message>
    <message>
        <source>全部 MIDI 键盘</source>
        <translation>All MIDI keyboards</translation>
    </message>
    <message>
        <source>（没有找到 MIDI 输入设备）</source>
        <translation>(no MIDI input found)</translation>
    </message>
    <message>
        <source>文件夹“%1”无法写入（只读或没有写入权限）：乐谱记录和录音现在保存不了，已有的文件都还在。</source>
        <translation>The folder “%1” cannot be written to (it is read-only or not yours to write): records and recordings cannot be saved for now. The files already there are all kept.</translation>
    </message>
    <message>
        <source>演奏的备份写不进“%1”（磁盘可能已满或只读）：演奏都还在乐谱框里，请尽快保存；程序意外退出时它不能自动找回。</source>
        <translation>The backup of your playing cannot be written to “%1” (the disk may be full or read-only): everything you played is still in the score box, so save it soon; if the program ends unexpectedly it cannot be recovered.</translation>
    </message>
</context>
<context>
    <name>KeyboardMap</name>
    <message>
        <source>钢琴</source>
        <translation>Piano</translation>
    </message>
    <message>
        <source>八音</source>
        <translation>Box</translation>
    </message>
    <message>
        <source>编钟</source>
        <translation>Bells</translation>
    </message>
    <message>
        <source>电子</source>
        <translation>Organ</translation>
    </message>
    <message>
        <source>手风</source>
        <translation>Accord</translation>
    </message>
    <message>
        <source>口琴</source>
        <translation>Harmon</translation>
    </message>
    <message>
        <source>吉它</source>
        <translation>Guitar</translation>
    </message>
    <message>
        <source>小提</source>
        <translation>Violin</translation>
    </message>
    <message>
        <source>弦乐</source>
        <translation>Strings</translation>
    </message>
    <message>
        <source>萨克</source>
        <translation>Sax</translation>
    </message>
    <message>
        <source>笛子</source>
        <translation>Flute</translation>
    </message>
    <message>
        <source>大气</source>
        <translation>Atmos</translation>
    </message>
</context>
<context>
    <name>MidiOut</name>
    <message>
        <source>操作成功。</source>
        <translation>Done.</translation>
    </message>
    <message>
        <source>MIDI 设备发生了未知错误。</source>
        <translation>The MIDI device reported an unknown error.</translation>
    </message>
    <message>
        <source>指定的 MIDI 设备编号超出范围，该设备不存在。</source>
        <translation>There is no MIDI device with that number.</translation>
    </message>
    <message>
        <source>指定的 MIDI 设备已被占用，请等它空闲后再试。</source>
        <translation>The MIDI device is in use; try again when it is free.</translation>
    </message>
    <message>
        <source>MIDI 设备句柄无效：没有打开任何输出设备，或设备已关闭。</source>
        <translation>No MIDI output device is open, or it has been closed.</translation>
    </message>
    <message>
        <source>没有安装可用的 MIDI 驱动程序。</source>
        <translation>No usable MIDI driver is installed.</translation>
    </message>
    <message>
        <source>系统内存不足，无法完成 MIDI 操作。</source>
        <translation>There is not enough memory to finish the MIDI operation.</translation>
    </message>
    <message>
        <source>MIDI 设备已断开或尚未就绪。</source>
        <translation>The MIDI device is disconnected or not ready.</translation>
    </message>
    <message>
        <source>MIDI 消息的数据超出 0 到 127 的范围，未发送。</source>
        <translation>A MIDI message had data outside 0 to 127 and was not sent.</translation>
    </message>
    <message>
        <source>MIDI 设备错误（代码 %1）。</source>
        <translation>MIDI device error (code %1).</translation>
    </message>
</context>
<context>
    <name>MidiTrackDialog</name>
    <message>
        <source>打击乐</source>
        <translation>Percussion</translation>
    </message>
    <message>
        <source>（未指定）</source>
        <translation>(not set)</translation>
    </message>
    <message>
        <source>音色 %1</source>
        <translation>Program %1</translation>
    </message>
    <message>
        <source>选择音轨</source>
        <translation>Choose a Track</translation>
    </message>
    <message>
        <source>“%1”有 %2 个旋律音轨。选择要导入的音轨（已选中最像旋律的一个）：</source>
        <translation>&quot;%1&quot; has %2 melodic tracks. Choose the track to import (the one most like a melody is selected):</translation>
    </message>
    <message>
        <source>音轨</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>乐器</source>
        <translation>Instrument</translation>
    </message>
    <message>
        <source>音符</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>音域</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>试听</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Notation</name>
    <message>
        <source>乐谱太长（%1 个字符），无法演奏：一份乐谱最多 %2 个字符。</source>
        <translation>The score is too long to play (%1 characters): a score may have at most %2 characters.</translation>
    </message>
</context>
<context>
    <name>PracticeMode</name>
    <message>
        <source>结束跟练</source>
        <translation>End Practice</translation>
    </message>
    <message>
        <source>跟练</source>
        <translation>Practice</translation>
    </message>
    <message>
        <source>跟练选中的部分</source>
        <translation>Practise the Selection</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>按节拍</source>
        <translation>In Time</translation>
    </message>
    <message>
        <source>乐谱里没有要弹的音符，跟练没有开始。</source>
        <translation>The score has no notes to play; practice has not started.</translation>
    </message>
    <message>
        <source>选中的部分没有要弹的音符，跟练没有开始。</source>
        <translation>The selection has no notes to play; practice has not started.</translation>
    </message>
    <message>
        <source>乐谱改动了，跟练已经结束。</source>
        <translation>The score was changed; practice has ended.</translation>
    </message>
</context>
<context>
    <name>PracticeReport</name>
    <message>
        <source>保存图表</source>
        <translation>Save Chart</translation>
    </message>
    <message>
        <source>PNG 图像 (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>跟练图表.png</source>
        <translation>practice-chart.png</translation>
    </message>
    <message>
        <source>图表没能保存到 %1。</source>
        <translation>The chart could not be saved to %1.</translation>
    </message>
    <message>
        <source>拖后</source>
        <translation>Late</translation>
    </message>
    <message>
        <source>准时</source>
        <translation>On time</translation>
    </message>
    <message>
        <source>提前</source>
        <translation>Early</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>最近 %1 次的正确率</source>
        <translation>Accuracy of the last %1 practices</translation>
    </message>
    <message>
        <source>跟练结果</source>
        <translation>Practice Result</translation>
    </message>
    <message>
        <source>跟练结果：%1</source>
        <translation>Practice result: %1</translation>
    </message>
    <message>
        <source>第一次就按对：%1 / %2 个音（%3%）</source>
        <translation>Right at the first press: %1 / %2 notes (%3%)</translation>
    </message>
    <message>
        <source>，没有练到结尾，不计入最近的正确率</source>
        <translation>, not played to the end: not counted in the recent accuracy</translation>
    </message>
    <message>
        <source>按错：%1 次</source>
        <translation>Wrong presses: %1</translation>
    </message>
    <message>
        <source>节拍误差：中位数 %1 毫秒，90% 在 %2 毫秒以内</source>
        <translation>Timing error: median %1 ms, 90% within %2 ms</translation>
    </message>
    <message>
        <source>节拍误差：没有按到的音</source>
        <translation>Timing error: no note was pressed</translation>
    </message>
    <message>
        <source>提前 %1 个，准时 %2 个，拖后 %3 个，漏掉 %4 个</source>
        <translation>%1 early, %2 on time, %3 late, %4 missed</translation>
    </message>
    <message>
        <source>%1：晚了 %2 毫秒</source>
        <translation>%1: %2 ms late</translation>
    </message>
    <message>
        <source>%1：等了 %2 秒（平常的 %3 倍）</source>
        <translation>%1: waited %2 s (%3 times the usual)</translation>
    </message>
    <message>
        <source>最慢的地方：没有</source>
        <translation>Slowest passages: none</translation>
    </message>
    <message>
        <source>最慢的地方：
%1</source>
        <translation>Slowest passages:
%1</translation>
    </message>
    <message>
        <source>保存图表…</source>
        <translation>Save Chart…</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>RecordFiles</name>
    <message>
        <source>无法创建乐谱记录文件夹“%1”：磁盘已满、没有写入权限，或已有同名的文件。</source>
        <translation>The score record folder &quot;%1&quot; cannot be made: the disk is full, may not be written to, or a file of that name is in the way.</translation>
    </message>
    <message>
        <source>记录文件太小，系统将自动删除以节省空间！</source>
        <translation>The record is too small and will be deleted to save space!</translation>
    </message>
    <message>
        <source>找不到记录文件“%1”，它可能已被移走或删除。</source>
        <translation>The record &quot;%1&quot; cannot be found; it may have been moved or deleted.</translation>
    </message>
    <message>
        <source>“%1”不是记录文件，无法读取。</source>
        <translation>&quot;%1&quot; is not a record and cannot be read.</translation>
    </message>
    <message>
        <source>无法读取记录文件“%1”：没有读取权限或文件已损坏。</source>
        <translation>The record &quot;%1&quot; cannot be read: it may not be read, or it is damaged.</translation>
    </message>
    <message>
        <source>记录文件“%1”太大（超过 %2 KB），不是乐谱记录，无法读取。</source>
        <translation>The record &quot;%1&quot; is too large (over %2 KB) to be a score record and cannot be read.</translation>
    </message>
    <message>
        <source>记录文件“%1”不是文字文件，无法当作乐谱读取。</source>
        <translation>The record &quot;%1&quot; is not a text file and cannot be read as a score.</translation>
    </message>
    <message>
        <source>无法在“%1”保存乐谱记录：磁盘已满或没有写入权限。</source>
        <translation>Cannot save the record in “%1”: the disk is full or not writable.</translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>录音</source>
        <translation>REC</translation>
    </message>
    <message>
        <source>录音机不认识命令“%1”。</source>
        <translation>The recorder does not know the command &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>录音设备没有打开：设备类型不是 waveaudio，或者没有文件名。</source>
        <translation>The recording device is not open: the device type is not waveaudio, or there is no file name.</translation>
    </message>
    <message>
        <source>录音机没有打开任何文件。</source>
        <translation>The recorder has no file open.</translation>
    </message>
    <message>
        <source>录音机正在录音或放音，请先停止。</source>
        <translation>The recorder is recording or playing; stop it first.</translation>
    </message>
    <message>
        <source>找不到音频文件“%1”，它可能已被移走或删除。</source>
        <translation>The audio file &quot;%1&quot; cannot be found; it may have been moved or deleted.</translation>
    </message>
    <message>
        <source>“%1”不是 WAV 音频文件，或者文件已经损坏，无法播放。</source>
        <translation>&quot;%1&quot; is not a WAV audio file, or it is damaged, and cannot be played.</translation>
    </message>
    <message>
        <source>无法在录音文件夹“%1”中建立录音文件，不能录音。请检查它是否存在、是否还有空间。</source>
        <translation>No recording can be made in the recording folder &quot;%1&quot;. Check that it exists and that there is space left.</translation>
    </message>
    <message>
        <source>已保存的录音不能接着录，请重新开始录音。</source>
        <translation>A saved recording cannot be continued; start a new recording.</translation>
    </message>
    <message>
        <source>没有录音!</source>
        <translation>Nothing recorded!</translation>
    </message>
    <message>
        <source>“%1”已经存在，录音没有保存，原有的文件没有改动。</source>
        <translation>&quot;%1&quot; already exists: the recording was not saved and the file there was left as it was.</translation>
    </message>
    <message>
        <source>无法保存录音“%1”：磁盘已满、没有写入权限，或者无法建立文件夹。</source>
        <translation>The recording &quot;%1&quot; cannot be saved: the disk is full, may not be written to, or the folder cannot be made.</translation>
    </message>
    <message>
        <source>录音已达到 WAV 文件的长度上限（约六小时），之后的声音没有录下。</source>
        <translation>The recording has reached the longest a WAV file can be (about six hours); nothing after that was recorded.</translation>
    </message>
    <message>
        <source>录音无法继续写入录音文件夹“%1”（磁盘可能已满），录音已经停止；已经录下的部分仍然保留，可以保存。</source>
        <translation>The recording cannot be written to the recording folder “%1” any more (the disk may be full), so it has stopped; what was recorded is kept and can be saved.</translation>
    </message>
    <message>
        <source>不到 0.1</source>
        <translation>less than 0.1</translation>
    </message>
    <message>
        <source>声音输出中断过一下（声音服务断开过，或者电脑一时太忙），录音还在继续；中断的 %1 秒在录音里是静音。</source>
        <translation>The sound output was interrupted for a moment (the sound server went away, or the computer was too busy for a moment). Recording goes on; the %1 seconds of the interruption are silence in the recording.</translation>
    </message>
</context>
<context>
    <name>ScoreFiles</name>
    <message>
        <source>导出 MIDI 文件…</source>
        <translation>Export MIDI file…</translation>
    </message>
    <message>
        <source>导入 MIDI 文件…</source>
        <translation>Import MIDI file…</translation>
    </message>
    <message>
        <source>导出音频文件…</source>
        <translation>Export audio file…</translation>
    </message>
    <message>
        <source>导出 MIDI 文件</source>
        <translation>Export MIDI file</translation>
    </message>
    <message>
        <source>MIDI 文件 (*.mid *.midi)</source>
        <translation>MIDI files (*.mid *.midi)</translation>
    </message>
    <message>
        <source>乐谱</source>
        <translation>score</translation>
    </message>
    <message>
        <source>导出音频文件</source>
        <translation>Export audio file</translation>
    </message>
    <message>
        <source>WAV 音频 (*.wav)</source>
        <translation>WAV audio (*.wav)</translation>
    </message>
    <message>
        <source>FLAC 音频 (*.flac)</source>
        <translation>FLAC audio (*.flac)</translation>
    </message>
    <message>
        <source>Ogg Vorbis 音频 (*.ogg)</source>
        <translation>Ogg Vorbis audio (*.ogg)</translation>
    </message>
    <message>
        <source>正在生成音频文件…</source>
        <translation>Rendering the audio file…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>导入 MIDI 文件</source>
        <translation>Import MIDI file</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>导出简谱…</source>
        <translation>Export numbered notation...</translation>
    </message>
    <message>
        <source>导入简谱…</source>
        <translation>Import numbered notation...</translation>
    </message>
    <message>
        <source>导出简谱</source>
        <translation>Export numbered notation</translation>
    </message>
    <message>
        <source>简谱文本 (*.txt)</source>
        <translation>Numbered notation text (*.txt)</translation>
    </message>
    <message>
        <source>（简谱）.txt</source>
        <translation> (numbered).txt</translation>
    </message>
    <message>
        <source>导入简谱</source>
        <translation>Import numbered notation</translation>
    </message>
    <message>
        <source>简谱文本 (*.txt *.jianpu)</source>
        <translation>Numbered notation text (*.txt *.jianpu)</translation>
    </message>
    <message>
        <source>粘贴的文字像是简谱。要把它转换成乐谱吗？</source>
        <translation>The pasted text looks like numbered notation. Convert it into a score?</translation>
    </message>
</context>
<context>
    <name>ScoreFollowing</name>
    <message>
        <source>当前：%1分%2秒 / 共 %3分%4秒</source>
        <translation>Now: %1 min %2 s / of %3 min %4 s</translation>
    </message>
    <message>
        <source>提示下一个音</source>
        <translation>Hint the Next Note</translation>
    </message>
</context>
<context>
    <name>SheetImage</name>
    <message>
        <source>第 %1/%2 页</source>
        <translation>Page %1/%2</translation>
    </message>
</context>
<context>
    <name>SheetJianpu</name>
    <message>
        <source>显示简谱</source>
        <translation>Show Numbered Notation</translation>
    </message>
    <message>
        <source>显示记录的简谱…</source>
        <translation>Show a Record as Numbered Notation…</translation>
    </message>
    <message>
        <source>保存简谱图…</source>
        <translation>Save Notation Sheet…</translation>
    </message>
    <message>
        <source>显示记录的简谱</source>
        <translation>Show a Record as Numbered Notation</translation>
    </message>
    <message>
        <source>乐谱记录 (*.txt)</source>
        <translation>Score records (*.txt)</translation>
    </message>
    <message>
        <source>简谱</source>
        <translation>Numbered notation</translation>
    </message>
    <message>
        <source>保存简谱图</source>
        <translation>Save Notation Sheet</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF file (*.pdf)</translation>
    </message>
    <message>
        <source>SVG 图 (*.svg)</source>
        <translation>SVG drawing (*.svg)</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG picture (*.png)</translation>
    </message>
    <message>
        <source>停止演奏简谱</source>
        <translation>Stop Playing the Sheet</translation>
    </message>
    <message>
        <source>演奏简谱</source>
        <translation>Play the Sheet</translation>
    </message>
    <message>
        <source>结束跟练</source>
        <translation>End Practice</translation>
    </message>
    <message>
        <source>跟练</source>
        <translation>Practice</translation>
    </message>
</context>
<context>
    <name>SheetPractice</name>
    <message>
        <source>乐谱里没有要弹的音符，跟练没有开始。</source>
        <translation>The score has no notes to play; practice has not started.</translation>
    </message>
</context>
<context>
    <name>SpeedList</name>
    <message>
        <source>60 拍/分</source>
        <translation>60 BPM</translation>
    </message>
    <message>
        <source>65 拍/分</source>
        <translation>65 BPM</translation>
    </message>
    <message>
        <source>70 拍/分</source>
        <translation>70 BPM</translation>
    </message>
    <message>
        <source>75 拍/分</source>
        <translation>75 BPM</translation>
    </message>
    <message>
        <source>80 拍/分</source>
        <translation>80 BPM</translation>
    </message>
    <message>
        <source>85 拍/分</source>
        <translation>85 BPM</translation>
    </message>
    <message>
        <source>90 拍/分</source>
        <translation>90 BPM</translation>
    </message>
    <message>
        <source>95 拍/分</source>
        <translation>95 BPM</translation>
    </message>
    <message>
        <source>100拍/分</source>
        <translation>100 BPM</translation>
    </message>
    <message>
        <source>105拍/分</source>
        <translation>105 BPM</translation>
    </message>
    <message>
        <source>110拍/分</source>
        <translation>110 BPM</translation>
    </message>
    <message>
        <source>115拍/分</source>
        <translation>115 BPM</translation>
    </message>
    <message>
        <source>120拍/分</source>
        <translation>120 BPM</translation>
    </message>
</context>
<context>
    <name>Synth</name>
    <message>
        <source>未找到 General MIDI 音色库，内置合成器暂时无法发声。
请安装 fluid-soundfont-gm：
    sudo apt install fluid-soundfont-gm
安装后重新启动本程序即可听到声音。也可以在设备列表中改选其他 MIDI 设备。</source>
        <translation>No General MIDI SoundFont was found, so the built-in synthesizer cannot sound for now.
Please install fluid-soundfont-gm:
    sudo apt install fluid-soundfont-gm
and start this program again to hear it. You can also choose another MIDI device in the device list.</translation>
    </message>
    <message>
        <source>没有找到可用的声音输出（PulseAudio、PipeWire、ALSA、JACK 都无法打开），内置合成器现在不会发声。
请检查声卡或耳机是否连接、系统的声音服务是否在运行（例如 PipeWire 或 PulseAudio），然后重新启动本程序。也可以在设备列表中改选外部 MIDI 设备。</source>
        <translation>No sound output could be opened (PulseAudio, PipeWire, ALSA and JACK all failed), so the built-in synthesizer is silent now.
Check that the sound card or headphones are connected and that the system&apos;s sound service (such as PipeWire or PulseAudio) is running, then start this program again. You can also choose an external MIDI device in the device list.</translation>
    </message>
    <message>
        <source>内置 GM 合成器</source>
        <translation>Built-in GM synth</translation>
    </message>
    <message>
        <source>SoundFont 文件“%1”已损坏（%2），不能使用。</source>
        <translation>The SoundFont file &quot;%1&quot; is damaged (%2) and cannot be used.</translation>
    </message>
    <message>
        <source>内置合成器改用“%1”。</source>
        <translation>The built-in synthesizer uses &quot;%1&quot; instead.</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>it cannot be read</translation>
    </message>
    <message>
        <source>文件是空的</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>不是 SoundFont 文件</source>
        <translation>it is not a SoundFont file</translation>
    </message>
    <message>
        <source>文件不完整：应有 %1 字节，只有 %2 字节</source>
        <translation>the file is incomplete: %1 bytes expected, only %2 present</translation>
    </message>
    <message>
        <source>第 %1 字节处的数据已损坏</source>
        <translation>the data at byte %1 is damaged</translation>
    </message>
    <message>
        <source>缺少“%1”部分</source>
        <translation>the &quot;%1&quot; part is missing</translation>
    </message>
    <message>
        <source>“%1”部分的大小不对</source>
        <translation>the &quot;%1&quot; part has the wrong size</translation>
    </message>
    <message>
        <source>音色数据过大（%1 字节）</source>
        <translation>the preset data is too large (%1 bytes)</translation>
    </message>
    <message>
        <source>第 %1 个采样的位置超出了采样数据</source>
        <translation>sample %1 lies outside the sample data</translation>
    </message>
</context>
<context>
    <name>app</name>
    <message>
        <source>无法读取乐谱文件“%1”：%2</source>
        <translation>The score file &quot;%1&quot; cannot be read: %2</translation>
    </message>
    <message>
        <source>无法写入“%1”：%2</source>
        <translation>&quot;%1&quot; cannot be written: %2</translation>
    </message>
    <message>
        <source>调：%1
</source>
        <translation>Key: %1
</translation>
    </message>
    <message>
        <source>音频文件的名字要以 .wav、.flac 或 .ogg 结尾。</source>
        <translation>The name of an audio file must end in .wav, .flac or .ogg.</translation>
    </message>
    <message>
        <source>速度：%1
</source>
        <translation>Speed: %1
</translation>
    </message>
    <message>
        <source>一个四分音符记作 %1 个单位（每分钟 %2 个四分音符）
</source>
        <translation>A crotchet is %1 ticks (%2 crotchets a minute)
</translation>
    </message>
    <message>
        <source>音轨：第 %1 轨
</source>
        <translation>Track: %1
</translation>
    </message>
    <message>
        <source>音轨：第 %1 轨（%2）
</source>
        <translation>Track: %1 (%2)
</translation>
    </message>
</context>
<context>
    <name>score</name>
    <message>
        <source>这个文件太大（%1 字节），不像是一首乐曲的 MIDI 文件。</source>
        <translation>This file is too large (%1 bytes) to be the MIDI file of a tune.</translation>
    </message>
    <message>
        <source>这不是一个 MIDI 文件（.mid）。</source>
        <translation>This is not a MIDI file (.mid).</translation>
    </message>
    <message>
        <source>这个 MIDI 文件已损坏，无法读取。</source>
        <translation>This MIDI file is damaged and cannot be read.</translation>
    </message>
    <message>
        <source>这个 MIDI 文件的一个音轨有 %1 个以上的事件，太多了，无法导入。</source>
        <translation>A track of this MIDI file has more than %1 events, too many to import.</translation>
    </message>
    <message>
        <source>这个 MIDI 文件的速度变化太多（超过 %1 次），无法导入。</source>
        <translation>This MIDI file changes tempo too often (more than %1 times) to import.</translation>
    </message>
    <message>
        <source>只能导入 0 型或 1 型的 MIDI 文件，这个文件是 %1 型。</source>
        <translation>Only MIDI files of type 0 or 1 can be imported; this one is type %1.</translation>
    </message>
    <message>
        <source>这个 MIDI 文件只有 %1 个音轨，没有第 %2 个。</source>
        <translation>This MIDI file has only %1 tracks; there is no track %2.</translation>
    </message>
    <message>
        <source>这个 MIDI 文件的第 %1 个音轨里没有音符。</source>
        <translation>Track %1 of this MIDI file has no notes.</translation>
    </message>
    <message>
        <source>这个 MIDI 文件里没有可以导入的音符。</source>
        <translation>This MIDI file has no notes that can be imported.</translation>
    </message>
    <message numerus="yes">
        <source>%n 个音不在调上，改成了下方相邻的音</source>
        <translation>
            <numerusform>%n note was off the scale and became the note below it</numerusform>
            <numerusform>%n notes were off the scale and became the note below them</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个音超出五个音区，按八度移了进来</source>
        <translation>
            <numerusform>%n note lay outside the five registers and was moved in by octaves</numerusform>
            <numerusform>%n notes lay outside the five registers and were moved in by octaves</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个和弦里较低的音被略去</source>
        <translation>
            <numerusform>the lower notes of %n chord were left out</numerusform>
            <numerusform>the lower notes of %n chords were left out</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个音短于一个节拍单位</source>
        <translation>
            <numerusform>%n note was shorter than one tick</numerusform>
            <numerusform>%n notes were shorter than one tick</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个长于 99 个节拍单位的音用“W”延长</source>
        <translation>
            <numerusform>%n note longer than 99 ticks was held with &quot;W&quot;</numerusform>
            <numerusform>%n notes longer than 99 ticks were held with &quot;W&quot;</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个音色变化无法写进乐谱</source>
        <translation>
            <numerusform>%n instrument change could not be written into the score</numerusform>
            <numerusform>%n instrument changes could not be written into the score</numerusform>
        </translation>
    </message>
    <message>
        <source>有些内容无法原样导入：%1。</source>
        <translation>Some of it could not be imported as it was: %1.</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>找不到文件“%1”。</source>
        <translation>The file &quot;%1&quot; cannot be found.</translation>
    </message>
    <message>
        <source>无法读取文件“%1”：%2</source>
        <translation>The file &quot;%1&quot; cannot be read: %2</translation>
    </message>
    <message>
        <source>音频文件的名字要以 .wav、.flac 或 .ogg 结尾。</source>
        <translation>The name of an audio file must end in .wav, .flac or .ogg.</translation>
    </message>
    <message>
        <source>找不到 General MIDI 的 SoundFont，无法生成声音。</source>
        <translation>No General MIDI SoundFont was found, so no sound can be made.</translation>
    </message>
    <message>
        <source>无法写入“%1”：%2</source>
        <translation>&quot;%1&quot; cannot be written: %2</translation>
    </message>
    <message>
        <source>已取消。</source>
        <translation>Cancelled.</translation>
    </message>
    <message>
        <source>不认识的调“%1”：调要写成 C、D、Bb、F# 这样。</source>
        <translation>Unknown key &quot;%1&quot;: a key is written like C, D, Bb or F#.</translation>
    </message>
    <message>
        <source>拍号“%1”不对：要写成 4/4、3/4、6/8 这样。</source>
        <translation>The meter &quot;%1&quot; is wrong: write it like 4/4, 3/4 or 6/8.</translation>
    </message>
    <message>
        <source>速度“%1”不对：4= 后面写每分钟的四分音符数，10 到 400。</source>
        <translation>The tempo &quot;%1&quot; is wrong: after 4= comes the number of crotchets a minute, 10 to 400.</translation>
    </message>
    <message>
        <source>“~”前面没有可以连上的音。</source>
        <translation>There is no note before &quot;~&quot; to tie.</translation>
    </message>
    <message>
        <source>“-”前面没有音。</source>
        <translation>There is no note before &quot;-&quot;.</translation>
    </message>
    <message>
        <source>这里应该是音符 0 到 7。</source>
        <translation>A note 0 to 7 should stand here.</translation>
    </message>
    <message>
        <source>附点太多了。</source>
        <translation>Too many dots.</translation>
    </message>
    <message>
        <source>休止符 0 不能有升降号或八度点。</source>
        <translation>The rest 0 takes no accidental and no octave mark.</translation>
    </message>
    <message>
        <source>第 %1 行第 %2 列：%3</source>
        <translation>Line %1, column %2: %3</translation>
    </message>
    <message>
        <source>这段简谱里没有音符。</source>
        <translation>This numbered notation has no notes.</translation>
    </message>
    <message numerus="yes">
        <source>%n 处歌词、连线或记号没有读</source>
        <translation>
            <numerusform>%n lyric, slur or mark was not read</numerusform>
            <numerusform>%n lyrics, slurs or marks were not read</numerusform>
        </translation>
    </message>
    <message>
        <source>最短的音要整数个节拍单位，速度只能是每分钟 %1 拍</source>
        <translation>the shortest note must be whole ticks, so the tempo can only be %1 a minute</translation>
    </message>
    <message>
        <source>文件“%1”太大，不像是一份简谱。</source>
        <translation>The file &quot;%1&quot; is too large to be numbered notation.</translation>
    </message>
    <message>
        <source>拍号 %1/%2 写不出来。</source>
        <translation>The meter %1/%2 cannot be written.</translation>
    </message>
    <message>
        <source>乐谱里没有音符，没有可以导出的简谱。</source>
        <translation>The score has no notes: there is no numbered notation to export.</translation>
    </message>
    <message>
        <source>简谱图只能保存为 PDF、SVG 或 PNG 文件，不能是“%1”。</source>
        <translation>A notation sheet can only be saved as a PDF, SVG or PNG file, not &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>无法写入文件：
%1
%2</source>
        <translation>Cannot write the file:
%1
%2</translation>
    </message>
    <message>
        <source>简谱</source>
        <translation>Numbered notation</translation>
    </message>
    <message>
        <source>弱起“%1”不对：逗号后面写弱起小节的时值，4 是四分音符，8 是八分音符。</source>
        <translation>The pickup &quot;%1&quot; is wrong: after the comma write the length of the pickup bar, 4 for a crotchet, 8 for a quaver.</translation>
    </message>
    <message>
        <source>连音“%1[ … ]”读不了：请把其中的音改写成普通时值。</source>
        <translation>The tuplet &quot;%1[ ... ]&quot; cannot be read: write its notes in plain lengths.</translation>
    </message>
    <message>
        <source>拍号 %1/%2 的弱起 ,%3 写不出来。</source>
        <translation>The pickup ,%3 of the meter %1/%2 cannot be written.</translation>
    </message>
    <message>
        <source>这个 MIDI 文件的第 %1 个音轨是打击乐（第 10 通道）音轨，只有鼓声，没有可以导入的旋律。请选另一个音轨。</source>
        <translation>Track %1 of this MIDI file is a percussion track (channel 10): it holds drums only, no melody to import. Please choose another track.</translation>
    </message>
</context>
<context>
    <name>sheet</name>
    <message>
        <source>乐谱文件太大（%1 MB），无法显示。
%2</source>
        <translation>The sheet file is too large (%1 MB) to show.
%2</translation>
    </message>
    <message>
        <source>无法显示这个 PDF 乐谱：文件已损坏，或者不是 PDF。
%1</source>
        <translation>This PDF sheet cannot be shown: the file is damaged, or is not a PDF.
%1</translation>
    </message>
    <message>
        <source>这个 PDF 乐谱有密码保护，无法显示。
%1</source>
        <translation>This PDF sheet is protected by a password and cannot be shown.
%1</translation>
    </message>
    <message>
        <source>这个 PDF 有 %1 页，太多了（最多 %2 页），无法显示。
%3</source>
        <translation>This PDF has %1 pages, too many to show (at most %2).
%3</translation>
    </message>
    <message>
        <source>无法显示这个 SVG 乐谱：文件已损坏，或者不是 SVG 图。
%1</source>
        <translation>This SVG sheet cannot be shown: the file is damaged, or is not an SVG drawing.
%1</translation>
    </message>
    <message>
        <source>这个 SVG 乐谱引用了外部的文件，为了安全不显示它。
%1</source>
        <translation>This SVG sheet refers to files outside itself, so for safety it is not shown.
%1</translation>
    </message>
    <message>
        <source>乐谱（图片和 PDF）(*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.webp;*.svg;*.pdf;*.tif;*.tiff)|*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.webp;*.svg;*.pdf;*.tif;*.tiff|GIF图像(*.gif)|*.gif</source>
        <translation>Sheets (pictures and PDF)(*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.webp;*.svg;*.pdf;*.tif;*.tiff)|*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.webp;*.svg;*.pdf;*.tif;*.tiff|GIF images(*.gif)|*.gif</translation>
    </message>
    <message>
        <source>这个乐谱有 %1 页，太多了（最多 %2 页），无法显示。
%3</source>
        <translation>This sheet has %1 pages, too many to show (at most %2).
%3</translation>
    </message>
    <message>
        <source>无法显示这个乐谱图片：文件已损坏，或者不是图片。
%1</source>
        <translation>This sheet picture cannot be shown: the file is damaged, or is not a picture.
%1</translation>
    </message>
    <message>
        <source>无法显示 PDF 乐谱：找不到本程序读取 PDF 的模块 %1。请重新安装本程序。</source>
        <translation>Cannot show the PDF score sheet: the program&apos;s PDF reader module %1 was not found. Please reinstall the program.</translation>
    </message>
</context>
<context>
    <name>yupuct</name>
    <message>
        <source>木叶蝉电子琴_V4.1</source>
        <translation>Muyechan Keyboard_V4.1</translation>
    </message>
    <message>
        <source>返回主界面</source>
        <translation>Back to the keyboard</translation>
    </message>
    <message>
        <source>演   奏</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>导入乐谱</source>
        <translation>Import score</translation>
    </message>
    <message>
        <source>音调</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>乐器</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>这张乐谱图片太大（%1 × %2 像素），无法显示。
请使用不超过 %3 万像素的图片。</source>
        <translation>This score sheet picture is too large to show (%1 × %2 pixels).
Please use a picture of at most %3 × 10,000 pixels.</translation>
    </message>
    <message>
        <source>找不到乐谱图片文件：
%1</source>
        <translation>The score sheet picture cannot be found:
%1</translation>
    </message>
    <message>
        <source>无法显示这个乐谱图片：文件已损坏，或者不是图片。
%1</source>
        <translation>This score sheet picture cannot be shown: the file is damaged or is not a picture.
%1</translation>
    </message>
    <message>
        <source>这里只能放入一个乐谱图片或 PDF 文件（GIF、PNG、JPEG、BMP、WebP、SVG、PDF、TIFF）。</source>
        <translation>Only one sheet picture or PDF file can be dropped here (GIF, PNG, JPEG, BMP, WebP, SVG, PDF, TIFF).</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next page</translation>
    </message>
    <message>
        <source>正在读取乐谱…</source>
        <translation>Reading the sheet…</translation>
    </message>
</context>
</TS>
