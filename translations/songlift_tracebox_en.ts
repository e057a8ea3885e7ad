<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ProgressWindow</name>
    <message>
        <source>Songlift: recovering music</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looking for the music on the player…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress of the copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files in the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files that could not be copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where the folder is</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SelectionWindow</name>
    <message>
        <source>Songlift</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the iPod to recover its music from:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Name the songs after their artist and title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every song is copied into the folder Songlift on your desktop.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write the player&apos;s &amp;playlists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Sort into artist and album folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Recover</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open a disk image…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a disk image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lists the iPod in a disk image file or on a disk such as /dev/sdb</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Keep the player&apos;s ratings and play counts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writes them into the songs&apos; tags, and a table of the songs as Library.csv</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>diagnostic::ReportNotices</name>
    <message>
        <source>Tracebox is waiting for an iPod</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect the iPod. Tracebox then writes its report into the folder %1 and shows the folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tracebox is already waiting for an iPod</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only one Tracebox waits at a time: the one started first writes the report when an iPod is connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tracebox has written the report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The report on “%1” is in the folder %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The report on “%1” is incomplete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The iPod&apos;s music database could not be read to its end. The folder %1 holds the part of the report that could be read: keep it, it shows where the reading stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tracebox could not write into the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make sure that the folder is yours and that its disk has room, then start Tracebox again. To make the folder yours, in a terminal:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tracebox could not make the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An ordinary user may not make a folder at the root of the file system. Make it yours once, in a terminal, then start Tracebox again:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A file or a link, not a folder, stands at %1. Move it out of the way, then make the folder yours once, in a terminal, and start Tracebox again:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tracebox is waiting, but cannot write into the folder %1 yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder is not yours to write into. Make it yours, in a terminal, then connect the iPod:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An ordinary user may not make a folder at the root of the file system. Make it yours once, in a terminal, then connect the iPod:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A file or a link, not a folder, stands at %1. Move it out of the way, then make the folder yours once, in a terminal, and connect the iPod:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing keeps a second Tracebox from waiting beside this one:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The earlier report is now in the folder “%1” inside it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>recovery::Controller</name>
    <message>
        <source>No iPod found
Connect your iPod; it will appear here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (image)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a disk image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk images (*.img *.dd *.bin *.dmg);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the image %1…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>recovery::ImageOpening</name>
    <message>
        <source>You may not read %1: add yourself to the group disk (sudo adduser $USER disk) and log in again, or run Songlift as root.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You may not read the image %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is neither a disk image nor a disk.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image %1 could not be opened: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No iPod was found in the image %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The iPod in the image %1 is too damaged to be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image %1 could not be read: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it cannot be read (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is too large to be a rescue map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds no status line, only comments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1 holds a number that is not a non-negative integer below 2^63</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1 holds a status the map does not know</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1 holds the wrong number of fields</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the block of line %1 does not begin where the one before it ends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the block of line %1 ends past 2^63 - 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rescue map %1 cannot be used: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>recovery::ProgressWindow</name>
    <message>
        <source>%1 of %2 %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No space left on the disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be read from the player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A link that points outside the player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A link to a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A link that points to nothing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a file (a device or a pipe)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is too large for the disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be written on your desktop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop the recovery? The music stays on the player.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copying the music into the folder Songlift on your desktop…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The iPod &quot;%1&quot; is no longer connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This iPod holds no music files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The iPod stopped answering after %1. Connect it again and recover again to copy the rest.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done: the music is in the folder Songlift on your desktop.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 could not be copied; they are listed below.</source>
        <translation>
            <numerusform>%1 could not be copied; it is listed below.</numerusform>
            <numerusform>%1 could not be copied; they are listed below.</numerusform>
        </translation>
    </message>
    <message>
        <source>Songlift: recovery done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Songlift</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 of %2 file(s)</source>
        <translation>
            <numerusform>%1 of %2 file</numerusform>
            <numerusform>%1 of %2 files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 file(s) copied</source>
        <translation>
            <numerusform>%1 file copied</numerusform>
            <numerusform>%1 files copied</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 file(s) already there</source>
        <translation>
            <numerusform>%1 file already there</numerusform>
            <numerusform>%1 files already there</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 file(s) could not be copied</source>
        <translation>
            <numerusform>%1 file could not be copied</numerusform>
            <numerusform>%1 files could not be copied</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Stop the recovery? %1 of %2 file(s) are copied; the rest stay on the player.</source>
        <translation>
            <numerusform>Stop the recovery? %1 of %2 file is copied; the rest stay on the player.</numerusform>
            <numerusform>Stop the recovery? %1 of %2 files are copied; the rest stay on the player.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %n second(s) left</source>
        <translation>
            <numerusform>about %n second left</numerusform>
            <numerusform>about %n seconds left</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %1 minute(s) left</source>
        <translation>
            <numerusform>about %1 minute left</numerusform>
            <numerusform>about %1 minutes left</numerusform>
        </translation>
    </message>
    <message>
        <source>The player&apos;s catalogue could not be read; the songs are copied, the playlists are not.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) written.</source>
        <translation type="vanished">
            <numerusform>%1 playlist written.</numerusform>
            <numerusform>%1 playlists written.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in it could not be copied.</source>
        <extracomment>The end of the sentence that begins &quot;1 playlist written; &quot;.</extracomment>
        <translation type="vanished">
            <numerusform>%1 song in it could not be copied.</numerusform>
            <numerusform>%1 songs in it could not be copied.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in them could not be copied.</source>
        <extracomment>The end of the sentence that begins &quot;3 playlists written; &quot;.</extracomment>
        <translation type="vanished">
            <numerusform>%1 song in them could not be copied.</numerusform>
            <numerusform>%1 songs in them could not be copied.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) written; %2</source>
        <extracomment>%2 says what became of the songs in the playlists (&quot;2 songs in them could not be copied.&quot;).</extracomment>
        <translation type="vanished">
            <numerusform>%1 playlist written; %2</numerusform>
            <numerusform>%1 playlists written; %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) were already there.</source>
        <translation type="vanished">
            <numerusform>%1 playlist was already there.</numerusform>
            <numerusform>%1 playlists were already there.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) could not be written.</source>
        <translation type="vanished">
            <numerusform>%1 playlist could not be written.</numerusform>
            <numerusform>%1 playlists could not be written.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2 and %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) written</source>
        <translation>
            <numerusform>%1 playlist written</numerusform>
            <numerusform>%1 playlists written</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) already there</source>
        <translation>
            <numerusform>%1 playlist already there</numerusform>
            <numerusform>%1 playlists already there</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) could not be written</source>
        <translation>
            <numerusform>%1 playlist could not be written</numerusform>
            <numerusform>%1 playlists could not be written</numerusform>
        </translation>
    </message>
    <message>
        <source>%1; %2</source>
        <extracomment>%2 says what became of some songs of the playlists (&quot;2 songs in them could not be copied&quot;).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in it could not be copied</source>
        <translation>
            <numerusform>%1 song in it could not be copied</numerusform>
            <numerusform>%1 songs in it could not be copied</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in them could not be copied</source>
        <translation>
            <numerusform>%1 song in them could not be copied</numerusform>
            <numerusform>%1 songs in them could not be copied</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in it is not on the iPod</source>
        <translation>
            <numerusform>%1 song in it is not on the iPod</numerusform>
            <numerusform>%1 songs in it are not on the iPod</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in them is not on the iPod</source>
        <translation>
            <numerusform>%1 song in them is not on the iPod</numerusform>
            <numerusform>%1 songs in them are not on the iPod</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in it has a name that a playlist cannot hold</source>
        <translation>
            <numerusform>%1 song in it has a name that a playlist cannot hold</numerusform>
            <numerusform>%1 songs in it have names that a playlist cannot hold</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in them has a name that a playlist cannot hold</source>
        <translation>
            <numerusform>%1 song in them has a name that a playlist cannot hold</numerusform>
            <numerusform>%1 songs in them have names that a playlist cannot hold</numerusform>
        </translation>
    </message>
    <message>
        <source>The folder is %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder %1 could not be made: %2.</source>
        <extracomment>%1 is the folder&apos;s path, %2 the system&apos;s reason (&quot;Permission denied&quot;).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2</source>
        <extracomment>A size: %1 the figure, %2 its unit (&quot;12.3 kB&quot;).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) are damaged: %2 of %3 could not be read. They are in the folder as “… (damaged)”.</source>
        <extracomment>%1 the number of songs, %2 the bytes that could not be read, %3 the songs&apos; bytes in all.</extracomment>
        <translation>
            <numerusform>%1 song is damaged: %2 of %3 could not be read. It is in the folder as “… (damaged)”.</numerusform>
            <numerusform>%1 songs are damaged: %2 of %3 could not be read. They are in the folder as “… (damaged)”.</numerusform>
        </translation>
    </message>
    <message>
        <source>The disk of the folder Songlift is full after %1. Make room and recover again to copy the rest.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>The music is in the folder Songlift on your desktop; %1 song(s) of it are damaged, listed below.</source>
        <translation>
            <numerusform>The music is in the folder Songlift on your desktop; %1 song of it is damaged, listed below.</numerusform>
            <numerusform>The music is in the folder Songlift on your desktop; %1 songs of it are damaged, listed below.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: damaged, %2 could not be read (in the folder as %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 % of the music lay in rescued areas of the image.</source>
        <extracomment>%1 the share of the music&apos;s bytes, with its decimal separator: &quot;99.8&quot;.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) are damaged: %2 of %3 could not be read or were guessed. They are in the folder as “… (damaged)”.</source>
        <extracomment>%1 the number of songs, %2 the bytes that could not be read or whose place on the disk was guessed (a damaged file system&apos;s), %3 the songs&apos; bytes in all.</extracomment>
        <translation>
            <numerusform>%1 song is damaged: %2 of %3 could not be read or were guessed. It is in the folder as “… (damaged)”.</numerusform>
            <numerusform>%1 songs are damaged: %2 of %3 could not be read or were guessed. They are in the folder as “… (damaged)”.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: damaged, %2 could not be read or were guessed (in the folder as %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) could not take their ratings.</source>
        <translation>
            <numerusform>%1 song could not take its ratings.</numerusform>
            <numerusform>%1 songs could not take their ratings.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 play(s) made on the iPod since its last sync are kept in .scrobbler.log.</source>
        <translation>
            <numerusform>%1 play made on the iPod since its last sync is kept in .scrobbler.log.</numerusform>
            <numerusform>%1 plays made on the iPod since its last sync are kept in .scrobbler.log.</numerusform>
        </translation>
    </message>
    <message>
        <source>The table of the songs, Library.csv, could not be written: %1.</source>
        <extracomment>%1 is the system&apos;s reason (&quot;No space left on device&quot;).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The plays made since the last sync could not be written to .scrobbler.log: %1.</source>
        <extracomment>%1 is the system&apos;s reason (&quot;No space left on device&quot;).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The music folder of this iPod could not be read: %1.</source>
        <extracomment>%1 is the system&apos;s reason (&quot;Input/output error&quot;).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 folder(s) of the iPod&apos;s music could not be read, and the songs in them are not copied; they are listed below.</source>
        <translation>
            <numerusform>%1 folder of the iPod&apos;s music could not be read, and the songs in it are not copied; it is listed below.</numerusform>
            <numerusform>%1 folders of the iPod&apos;s music could not be read, and the songs in them are not copied; they are listed below.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: the folder could not be read: %2</source>
        <extracomment>%1 the folder&apos;s path below the music folder (&quot;F03&quot;), %2 the system&apos;s reason.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The iPod is not answering; waiting for it…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Songlift: waiting for the iPod</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading a damaged part of %1…</source>
        <extracomment>%1 the song&apos;s name on the player (&quot;KEMU.mp3&quot;).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Songlift: reading a damaged part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Songlift: recovering music</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, waiting for the iPod</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, reading a damaged part</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The plays made on the iPod since its last sync could not be matched to its songs (its Play Counts file does not belong to its database) and are not kept.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
