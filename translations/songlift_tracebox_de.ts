<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ProgressWindow</name>
    <message>
        <source>Songlift: recovering music</source>
        <translation>Songlift: Musik wird gerettet</translation>
    </message>
    <message>
        <source>Looking for the music on the player…</source>
        <translation>Die Musik auf dem Player wird gesucht…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="vanished">Beenden</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Progress of the copy</source>
        <translation>Fortschritt des Kopierens</translation>
    </message>
    <message>
        <source>Files in the folder</source>
        <translation>Dateien im Ordner</translation>
    </message>
    <message>
        <source>Files that could not be copied</source>
        <translation>Dateien, die nicht kopiert werden konnten</translation>
    </message>
    <message>
        <source>Where the folder is</source>
        <translation>Wo der Ordner liegt</translation>
    </message>
</context>
<context>
    <name>SelectionWindow</name>
    <message>
        <source>Songlift</source>
        <translation>Songlift</translation>
    </message>
    <message>
        <source>Choose the iPod to recover its music from:</source>
        <translation>Wählen Sie den iPod, dessen Musik gerettet werden soll:</translation>
    </message>
    <message>
        <source>&amp;Name the songs after their artist and title</source>
        <translation>Songs &amp;nach Interpret und Titel benennen</translation>
    </message>
    <message>
        <source>Every song is copied into the folder Songlift on your desktop.</source>
        <translation>Jeder Song wird in den Ordner Songlift auf Ihrem Schreibtisch kopiert.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="vanished">Beenden</translation>
    </message>
    <message>
        <source>Recover</source>
        <translation type="vanished">Retten</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Recover</source>
        <translation>&amp;Retten</translation>
    </message>
    <message>
        <source>Write the player&apos;s &amp;playlists</source>
        <translation>Die &amp;Wiedergabelisten des Players schreiben</translation>
    </message>
    <message>
        <source>&amp;Sort into artist and album folders</source>
        <translation>In Ordner nach Interpret und Album &amp;sortieren</translation>
    </message>
    <message>
        <source>&amp;Open a disk image…</source>
        <translation>Daten&amp;trägerabbild öffnen…</translation>
    </message>
    <message>
        <source>Open a disk image</source>
        <translation>Datenträgerabbild öffnen</translation>
    </message>
    <message>
        <source>Lists the iPod in a disk image file or on a disk such as /dev/sdb</source>
        <translation>Zeigt den iPod in einer Abbilddatei oder auf einem Datenträger wie /dev/sdb an</translation>
    </message>
    <message>
        <source>&amp;Keep the player&apos;s ratings and play counts</source>
        <translation>Bewertungen und Wiedergabezahlen des Players be&amp;halten</translation>
    </message>
    <message>
        <source>Writes them into the songs&apos; tags, and a table of the songs as Library.csv</source>
        <translation>Schreibt sie in die Tags der Songs und eine Tabelle der Songs als Library.csv</translation>
    </message>
</context>
<context>
    <name>diagnostic::ReportNotices</name>
    <message>
        <source>Tracebox is waiting for an iPod</source>
        <translation>Tracebox wartet auf einen iPod</translation>
    </message>
    <message>
        <source>Connect the iPod. Tracebox then writes its report into the folder %1 and shows the folder.</source>
        <translation>Schließen Sie den iPod an. Tracebox schreibt dann seinen Bericht in den Ordner %1 und zeigt den Ordner.</translation>
    </message>
    <message>
        <source>Tracebox is already waiting for an iPod</source>
        <translation>Tracebox wartet bereits auf einen iPod</translation>
    </message>
    <message>
        <source>Only one Tracebox waits at a time: the one started first writes the report when an iPod is connected.</source>
        <translation>Es wartet immer nur ein Tracebox: Das zuerst gestartete schreibt den Bericht, sobald ein iPod angeschlossen wird.</translation>
    </message>
    <message>
        <source>Show the folder</source>
        <translation>Ordner zeigen</translation>
    </message>
    <message>
        <source>Tracebox has written the report</source>
        <translation>Tracebox hat den Bericht geschrieben</translation>
    </message>
    <message>
        <source>The report on “%1” is in the folder %2.</source>
        <translation>Der Bericht über „%1“ liegt im Ordner %2.</translation>
    </message>
    <message>
        <source>The report on “%1” is incomplete</source>
        <translation>Der Bericht über „%1“ ist unvollständig</translation>
    </message>
    <message>
        <source>The iPod&apos;s music database could not be read to its end. The folder %1 holds the part of the report that could be read: keep it, it shows where the reading stopped.</source>
        <translation>Die Musikdatenbank des iPod konnte nicht bis zu ihrem Ende gelesen werden. Der Ordner %1 enthält den Teil des Berichts, der gelesen werden konnte: Bewahren Sie ihn auf, er zeigt, wo das Lesen endete.</translation>
    </message>
    <message>
        <source>Tracebox could not write into the folder %1</source>
        <translation>Tracebox konnte nicht in den Ordner %1 schreiben</translation>
    </message>
    <message>
        <source>Make sure that the folder is yours and that its disk has room, then start Tracebox again. To make the folder yours, in a terminal:</source>
        <translation>Stellen Sie sicher, dass der Ordner Ihnen gehört und auf seinem Datenträger Platz ist, und starten Sie Tracebox dann erneut. So machen Sie den Ordner zu Ihrem, in einem Terminal:</translation>
    </message>
    <message>
        <source>Tracebox could not make the folder %1</source>
        <translation>Tracebox konnte den Ordner %1 nicht anlegen</translation>
    </message>
    <message>
        <source>An ordinary user may not make a folder at the root of the file system. Make it yours once, in a terminal, then start Tracebox again:</source>
        <translation>Ein gewöhnlicher Benutzer darf keinen Ordner in der Wurzel des Dateisystems anlegen. Legen Sie ihn einmal in einem Terminal als Ihren an und starten Sie Tracebox dann erneut:</translation>
    </message>
    <message>
        <source>A file or a link, not a folder, stands at %1. Move it out of the way, then make the folder yours once, in a terminal, and start Tracebox again:</source>
        <translation>An der Stelle %1 steht eine Datei oder eine Verknüpfung, kein Ordner. Räumen Sie sie beiseite, legen Sie den Ordner dann einmal in einem Terminal als Ihren an und starten Sie Tracebox erneut:</translation>
    </message>
    <message>
        <source>Tracebox is waiting, but cannot write into the folder %1 yet</source>
        <translation>Tracebox wartet, kann aber noch nicht in den Ordner %1 schreiben</translation>
    </message>
    <message>
        <source>The folder is not yours to write into. Make it yours, in a terminal, then connect the iPod:</source>
        <translation>Sie dürfen nicht in den Ordner schreiben. Machen Sie ihn in einem Terminal zu Ihrem und schließen Sie dann den iPod an:</translation>
    </message>
    <message>
        <source>An ordinary user may not make a folder at the root of the file system. Make it yours once, in a terminal, then connect the iPod:</source>
        <translation>Ein gewöhnlicher Benutzer darf keinen Ordner in der Wurzel des Dateisystems anlegen. Legen Sie ihn einmal in einem Terminal als Ihren an und schließen Sie dann den iPod an:</translation>
    </message>
    <message>
        <source>A file or a link, not a folder, stands at %1. Move it out of the way, then make the folder yours once, in a terminal, and connect the iPod:</source>
        <translation>An der Stelle %1 steht eine Datei oder eine Verknüpfung, kein Ordner. Räumen Sie sie beiseite, legen Sie den Ordner dann einmal in einem Terminal als Ihren an und schließen Sie den iPod an:</translation>
    </message>
    <message>
        <source>Nothing keeps a second Tracebox from waiting beside this one:</source>
        <translation>Nichts hindert ein zweites Tracebox daran, neben diesem zu warten:</translation>
    </message>
    <message>
        <source>The earlier report is now in the folder “%1” inside it.</source>
        <translation>Der frühere Bericht liegt jetzt darin im Ordner „%1“.</translation>
    </message>
</context>
<context>
    <name>recovery::Controller</name>
    <message>
        <source>No iPod found
Connect your iPod; it will appear here.</source>
        <translation>Kein iPod gefunden
Schließen Sie Ihren iPod an; er erscheint dann hier.</translation>
    </message>
    <message>
        <source>%1 (image)</source>
        <translation>%1 (Abbild)</translation>
    </message>
    <message>
        <source>Open a disk image</source>
        <translation>Datenträgerabbild öffnen</translation>
    </message>
    <message>
        <source>Disk images (*.img *.dd *.bin *.dmg);;All files (*)</source>
        <translation>Datenträgerabbilder (*.img *.dd *.bin *.dmg);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Reading the image %1…</source>
        <translation>Das Abbild %1 wird gelesen …</translation>
    </message>
</context>
<context>
    <name>recovery::ImageOpening</name>
    <message>
        <source>You may not read %1: add yourself to the group disk (sudo adduser $USER disk) and log in again, or run Songlift as root.</source>
        <translation>Sie dürfen %1 nicht lesen: Fügen Sie sich der Gruppe disk hinzu (sudo adduser $USER disk) und melden Sie sich neu an, oder starten Sie Songlift als root.</translation>
    </message>
    <message>
        <source>You may not read the image %1.</source>
        <translation>Sie dürfen das Abbild %1 nicht lesen.</translation>
    </message>
    <message>
        <source>%1 is neither a disk image nor a disk.</source>
        <translation>%1 ist weder ein Datenträgerabbild noch ein Datenträger.</translation>
    </message>
    <message>
        <source>The image %1 could not be opened: %2.</source>
        <translation>Das Abbild %1 konnte nicht geöffnet werden: %2.</translation>
    </message>
    <message>
        <source>No iPod was found in the image %1.</source>
        <translation>Im Abbild %1 wurde kein iPod gefunden.</translation>
    </message>
    <message>
        <source>The iPod in the image %1 is too damaged to be read.</source>
        <translation>Der iPod im Abbild %1 ist zu beschädigt, um gelesen zu werden.</translation>
    </message>
    <message>
        <source>The image %1 could not be read: %2.</source>
        <translation>Das Abbild %1 konnte nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>it cannot be read (%1)</source>
        <translation>sie kann nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>it is too large to be a rescue map</source>
        <translation>sie ist zu groß für eine Rettungskarte</translation>
    </message>
    <message>
        <source>it holds no status line, only comments</source>
        <translation>sie enthält keine Statuszeile, nur Kommentare</translation>
    </message>
    <message>
        <source>line %1 holds a number that is not a non-negative integer below 2^63</source>
        <translation>Zeile %1 enthält eine Zahl, die keine nichtnegative ganze Zahl unter 2^63 ist</translation>
    </message>
    <message>
        <source>line %1 holds a status the map does not know</source>
        <translation>Zeile %1 enthält einen Status, den die Karte nicht kennt</translation>
    </message>
    <message>
        <source>line %1 holds the wrong number of fields</source>
        <translation>Zeile %1 enthält die falsche Zahl von Feldern</translation>
    </message>
    <message>
        <source>the block of line %1 does not begin where the one before it ends</source>
        <translation>der Block in Zeile %1 beginnt nicht dort, wo der vorige endet</translation>
    </message>
    <message>
        <source>the block of line %1 ends past 2^63 - 1</source>
        <translation>der Block in Zeile %1 endet jenseits von 2^63 - 1</translation>
    </message>
    <message>
        <source>The rescue map %1 cannot be used: %2.</source>
        <translation>Die Rettungskarte %1 kann nicht verwendet werden: %2.</translation>
    </message>
</context>
<context>
    <name>recovery::ProgressWindow</name>
    <message>
        <source>%1 of %2 %3</source>
        <translation>%1 von %2 %3</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>The folder Songlift could not be made on your desktop</source>
        <translation type="vanished">Der Ordner Songlift konnte auf Ihrem Schreibtisch nicht angelegt werden</translation>
    </message>
    <message>
        <source>No space left on the disk</source>
        <translation>Kein Platz mehr auf dem Datenträger</translation>
    </message>
    <message>
        <source>The file could not be read from the player</source>
        <translation>Die Datei konnte nicht vom Player gelesen werden</translation>
    </message>
    <message>
        <source>A link that points outside the player</source>
        <translation>Eine Verknüpfung, die aus dem Player hinaus zeigt</translation>
    </message>
    <message>
        <source>A link to a folder</source>
        <translation>Eine Verknüpfung auf einen Ordner</translation>
    </message>
    <message>
        <source>A link that points to nothing</source>
        <translation>Eine Verknüpfung, die ins Leere zeigt</translation>
    </message>
    <message>
        <source>Not a file (a device or a pipe)</source>
        <translation>Keine Datei (ein Gerät oder eine Pipe)</translation>
    </message>
    <message>
        <source>The file is too large for the disk</source>
        <translation>Die Datei ist zu groß für den Datenträger</translation>
    </message>
    <message>
        <source>The file could not be written on your desktop</source>
        <translation>Die Datei konnte nicht auf Ihren Schreibtisch geschrieben werden</translation>
    </message>
    <message>
        <source>%1.</source>
        <translation>%1.</translation>
    </message>
    <message>
        <source>%1 and %2.</source>
        <translation type="vanished">%1 und %2.</translation>
    </message>
    <message>
        <source>%1, %2 and %3.</source>
        <translation type="vanished">%1, %2 und %3.</translation>
    </message>
    <message>
        <source>Stop the recovery? The music stays on the player.</source>
        <translation>Die Rettung anhalten? Die Musik bleibt auf dem Player.</translation>
    </message>
    <message>
        <source>Copying the music into the folder Songlift on your desktop…</source>
        <translation>Die Musik wird in den Ordner Songlift auf Ihrem Schreibtisch kopiert…</translation>
    </message>
    <message>
        <source>The iPod &quot;%1&quot; is no longer connected.</source>
        <translation>Der iPod „%1“ ist nicht mehr angeschlossen.</translation>
    </message>
    <message>
        <source>This iPod holds no music files.</source>
        <translation>Auf diesem iPod sind keine Musikdateien.</translation>
    </message>
    <message>
        <source>The iPod stopped answering after %1. Connect it again and recover again to copy the rest.</source>
        <translation>Der iPod antwortete nach %1 nicht mehr. Schließen Sie ihn erneut an und retten Sie erneut, um den Rest zu kopieren.</translation>
    </message>
    <message>
        <source>Done: the music is in the folder Songlift on your desktop.</source>
        <translation>Fertig: Die Musik ist im Ordner Songlift auf Ihrem Schreibtisch.</translation>
    </message>
    <message numerus="yes">
        <source>%1 could not be copied; they are listed below.</source>
        <translation>
            <numerusform>%1 konnte nicht kopiert werden; sie ist unten aufgeführt.</numerusform>
            <numerusform>%1 konnten nicht kopiert werden; sie sind unten aufgeführt.</numerusform>
        </translation>
    </message>
    <message>
        <source>Songlift: recovery done</source>
        <translation>Songlift: Rettung abgeschlossen</translation>
    </message>
    <message>
        <source>Songlift</source>
        <translation>Songlift</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="vanished">Anhalten</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation type="vanished">Weiter</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>&amp;Continue</source>
        <translation>&amp;Weiter</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %2 file(s)</source>
        <translation>
            <numerusform>%1 von %2 Datei</numerusform>
            <numerusform>%1 von %2 Dateien</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 file(s) copied</source>
        <translation>
            <numerusform>%1 Datei kopiert</numerusform>
            <numerusform>%1 Dateien kopiert</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 file(s) already there</source>
        <translation>
            <numerusform>%1 Datei schon vorhanden</numerusform>
            <numerusform>%1 Dateien schon vorhanden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 file(s) could not be copied</source>
        <translation>
            <numerusform>%1 Datei konnte nicht kopiert werden</numerusform>
            <numerusform>%1 Dateien konnten nicht kopiert werden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Stop the recovery? %1 of %2 file(s) are copied; the rest stay on the player.</source>
        <translation>
            <numerusform>Die Rettung anhalten? %1 von %2 Datei ist kopiert; der Rest bleibt auf dem Player.</numerusform>
            <numerusform>Die Rettung anhalten? %1 von %2 Dateien sind kopiert; der Rest bleibt auf dem Player.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %n second(s) left</source>
        <translation>
            <numerusform>noch etwa %n Sekunde</numerusform>
            <numerusform>noch etwa %n Sekunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %1 minute(s) left</source>
        <translation>
            <numerusform>noch etwa %1 Minute</numerusform>
            <numerusform>noch etwa %1 Minuten</numerusform>
        </translation>
    </message>
    <message>
        <source>The player&apos;s catalogue could not be read; the songs are copied, the playlists are not.</source>
        <translation>Der Katalog des Players konnte nicht gelesen werden; die Titel sind kopiert, die Wiedergabelisten nicht.</translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) written.</source>
        <translation type="vanished">
            <numerusform>%1 Wiedergabeliste geschrieben.</numerusform>
            <numerusform>%1 Wiedergabelisten geschrieben.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in it could not be copied.</source>
        <extracomment>The end of the sentence that begins &quot;1 playlist written; &quot;.</extracomment>
        <translation type="vanished">
            <numerusform>%1 Titel darin konnte nicht kopiert werden.</numerusform>
            <numerusform>%1 Titel darin konnten nicht kopiert werden.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in them could not be copied.</source>
        <extracomment>The end of the sentence that begins &quot;3 playlists written; &quot;.</extracomment>
        <translation type="vanished">
            <numerusform>%1 Titel darin konnte nicht kopiert werden.</numerusform>
            <numerusform>%1 Titel darin konnten nicht kopiert werden.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) written; %2</source>
        <extracomment>%2 says what became of the songs in the playlists (&quot;2 songs in them could not be copied.&quot;).</extracomment>
        <translation type="vanished">
            <numerusform>%1 Wiedergabeliste geschrieben; %2</numerusform>
            <numerusform>%1 Wiedergabelisten geschrieben; %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) were already there.</source>
        <translation type="vanished">
            <numerusform>%1 Wiedergabeliste war schon da.</numerusform>
            <numerusform>%1 Wiedergabelisten waren schon da.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) could not be written.</source>
        <translation type="vanished">
            <numerusform>%1 Wiedergabeliste konnte nicht geschrieben werden.</numerusform>
            <numerusform>%1 Wiedergabelisten konnten nicht geschrieben werden.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>%1, %2 and %3</source>
        <translation>%1, %2 und %3</translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) written</source>
        <translation>
            <numerusform>%1 Wiedergabeliste geschrieben</numerusform>
            <numerusform>%1 Wiedergabelisten geschrieben</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) already there</source>
        <translation>
            <numerusform>%1 Wiedergabeliste schon vorhanden</numerusform>
            <numerusform>%1 Wiedergabelisten schon vorhanden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 playlist(s) could not be written</source>
        <translation>
            <numerusform>%1 Wiedergabeliste konnte nicht geschrieben werden</numerusform>
            <numerusform>%1 Wiedergabelisten konnten nicht geschrieben werden</numerusform>
        </translation>
    </message>
    <message>
        <source>%1; %2</source>
        <extracomment>%2 says what became of some songs of the playlists (&quot;2 songs in them could not be copied&quot;).</extracomment>
        <translation>%1; %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in it could not be copied</source>
        <translation>
            <numerusform>%1 Titel darin konnte nicht kopiert werden</numerusform>
            <numerusform>%1 Titel darin konnten nicht kopiert werden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in them could not be copied</source>
        <translation>
            <numerusform>%1 Titel darin konnte nicht kopiert werden</numerusform>
            <numerusform>%1 Titel darin konnten nicht kopiert werden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in it is not on the iPod</source>
        <translation>
            <numerusform>%1 Titel darin ist nicht auf dem iPod</numerusform>
            <numerusform>%1 Titel darin sind nicht auf dem iPod</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in them is not on the iPod</source>
        <translation>
            <numerusform>%1 Titel darin ist nicht auf dem iPod</numerusform>
            <numerusform>%1 Titel darin sind nicht auf dem iPod</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in it has a name that a playlist cannot hold</source>
        <translation>
            <numerusform>%1 Titel darin hat einen Namen, den eine Wiedergabeliste nicht fassen kann</numerusform>
            <numerusform>%1 Titel darin haben Namen, die eine Wiedergabeliste nicht fassen kann</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) in them has a name that a playlist cannot hold</source>
        <translation>
            <numerusform>%1 Titel darin hat einen Namen, den eine Wiedergabeliste nicht fassen kann</numerusform>
            <numerusform>%1 Titel darin haben Namen, die eine Wiedergabeliste nicht fassen kann</numerusform>
        </translation>
    </message>
    <message>
        <source>The folder is %1.</source>
        <translation>Der Ordner ist %1.</translation>
    </message>
    <message>
        <source>The folder %1 could not be made: %2.</source>
        <extracomment>%1 is the folder&apos;s path, %2 the system&apos;s reason (&quot;Permission denied&quot;).</extracomment>
        <translation>Der Ordner %1 konnte nicht angelegt werden: %2.</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <extracomment>A size: %1 the figure, %2 its unit (&quot;12.3 kB&quot;).</extracomment>
        <translation>%1 %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) are damaged: %2 of %3 could not be read. They are in the folder as “… (damaged)”.</source>
        <extracomment>%1 the number of songs, %2 the bytes that could not be read, %3 the songs&apos; bytes in all.</extracomment>
        <translation>
            <numerusform>%1 Titel ist beschädigt: %2 von %3 konnten nicht gelesen werden. Es liegt im Ordner als „… (damaged)“.</numerusform>
            <numerusform>%1 Titel sind beschädigt: %2 von %3 konnten nicht gelesen werden. Sie liegen im Ordner als „… (damaged)“.</numerusform>
        </translation>
    </message>
    <message>
        <source>The disk of the folder Songlift is full after %1. Make room and recover again to copy the rest.</source>
        <translation>Der Datenträger des Ordners Songlift ist nach %1 voll. Schaffen Sie Platz und retten Sie erneut, um den Rest zu kopieren.</translation>
    </message>
    <message numerus="yes">
        <source>The music is in the folder Songlift on your desktop; %1 song(s) of it are damaged, listed below.</source>
        <translation>
            <numerusform>Die Musik ist im Ordner Songlift auf Ihrem Schreibtisch; %1 Titel davon ist beschädigt, es ist unten aufgeführt.</numerusform>
            <numerusform>Die Musik ist im Ordner Songlift auf Ihrem Schreibtisch; %1 Titel davon sind beschädigt, sie sind unten aufgeführt.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: damaged, %2 could not be read (in the folder as %3)</source>
        <translation>%1: beschädigt, %2 konnten nicht gelesen werden (im Ordner als %3)</translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) could not take their ratings.</source>
        <translation>
            <numerusform>%1 Titel konnte seine Bewertung nicht aufnehmen.</numerusform>
            <numerusform>%1 Titel konnten ihre Bewertungen nicht aufnehmen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 play(s) made on the iPod since its last sync are kept in .scrobbler.log.</source>
        <translation>
            <numerusform>%1 Wiedergabe auf dem iPod seit seiner letzten Synchronisierung ist in .scrobbler.log festgehalten.</numerusform>
            <numerusform>%1 Wiedergaben auf dem iPod seit seiner letzten Synchronisierung sind in .scrobbler.log festgehalten.</numerusform>
        </translation>
    </message>
    <message>
        <source>The table of the songs, Library.csv, could not be written: %1.</source>
        <extracomment>%1 is the system&apos;s reason (&quot;No space left on device&quot;).</extracomment>
        <translation>Die Tabelle der Songs, Library.csv, konnte nicht geschrieben werden: %1.</translation>
    </message>
    <message>
        <source>The plays made since the last sync could not be written to .scrobbler.log: %1.</source>
        <extracomment>%1 is the system&apos;s reason (&quot;No space left on device&quot;).</extracomment>
        <translation>Die Wiedergaben seit der letzten Synchronisierung konnten nicht in .scrobbler.log geschrieben werden: %1.</translation>
    </message>
    <message>
        <source>The music folder of this iPod could not be read: %1.</source>
        <extracomment>%1 is the system&apos;s reason (&quot;Input/output error&quot;).</extracomment>
        <translation>Der Musikordner dieses iPod konnte nicht gelesen werden: %1.</translation>
    </message>
    <message numerus="yes">
        <source>%1 folder(s) of the iPod&apos;s music could not be read, and the songs in them are not copied; they are listed below.</source>
        <translation>
            <numerusform>%1 Ordner der Musik des iPod konnte nicht gelesen werden, die Titel darin sind nicht kopiert; er ist unten aufgeführt.</numerusform>
            <numerusform>%1 Ordner der Musik des iPod konnten nicht gelesen werden, die Titel darin sind nicht kopiert; sie sind unten aufgeführt.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: the folder could not be read: %2</source>
        <extracomment>%1 the folder&apos;s path below the music folder (&quot;F03&quot;), %2 the system&apos;s reason.</extracomment>
        <translation>%1: Der Ordner konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>%1 % of the music lay in rescued areas of the image.</source>
        <extracomment>%1 the share of the music&apos;s bytes, with its decimal separator: &quot;99.8&quot;.</extracomment>
        <translation>%1 % der Musik lagen in geretteten Bereichen des Abbilds.</translation>
    </message>
    <message numerus="yes">
        <source>%1 song(s) are damaged: %2 of %3 could not be read or were guessed. They are in the folder as “… (damaged)”.</source>
        <extracomment>%1 the number of songs, %2 the bytes that could not be read or whose place on the disk was guessed (a damaged file system&apos;s), %3 the songs&apos; bytes in all.</extracomment>
        <translation>
            <numerusform>%1 Titel ist beschädigt: %2 von %3 konnten nicht gelesen werden oder wurden erraten. Es liegt im Ordner als „… (damaged)“.</numerusform>
            <numerusform>%1 Titel sind beschädigt: %2 von %3 konnten nicht gelesen werden oder wurden erraten. Sie liegen im Ordner als „… (damaged)“.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: damaged, %2 could not be read or were guessed (in the folder as %3)</source>
        <translation>%1: beschädigt, %2 konnten nicht gelesen werden oder wurden erraten (im Ordner als %3)</translation>
    </message>
    <message>
        <source>The iPod is not answering; waiting for it…</source>
        <translation>Der iPod antwortet nicht; es wird auf ihn gewartet…</translation>
    </message>
    <message>
        <source>Songlift: waiting for the iPod</source>
        <translation>Songlift: Warten auf den iPod</translation>
    </message>
    <message>
        <source>Reading a damaged part of %1…</source>
        <extracomment>%1 the song&apos;s name on the player (&quot;KEMU.mp3&quot;).</extracomment>
        <translation>Ein beschädigter Teil von %1 wird gelesen…</translation>
    </message>
    <message>
        <source>Songlift: reading a damaged part</source>
        <translation>Songlift: Beschädigter Teil wird gelesen</translation>
    </message>
    <message>
        <source>Songlift: recovering music</source>
        <translation>Songlift: Musik wird gerettet</translation>
    </message>
    <message>
        <source>%1, waiting for the iPod</source>
        <translation>%1, Warten auf den iPod</translation>
    </message>
    <message>
        <source>%1, reading a damaged part</source>
        <translation>%1, beschädigter Teil wird gelesen</translation>
    </message>
    <message>
        <source>The plays made on the iPod since its last sync could not be matched to its songs (its Play Counts file does not belong to its database) and are not kept.</source>
        <translation>Die Wiedergaben auf dem iPod seit seiner letzten Synchronisierung konnten seinen Titeln nicht zugeordnet werden (seine Datei „Play Counts“ gehört nicht zu seiner Datenbank) und werden nicht übernommen.</translation>
    </message>
</context>
</TS>
