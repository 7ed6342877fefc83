<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>trimora</name>
    <message>
        <source>Not written: the output folder was lost.</source>
        <translation>Nicht geschrieben: der Ausgabeordner ging verloren.</translation>
    </message>
    <message>
        <source>Not written: the run was stopped.</source>
        <translation>Nicht geschrieben: der Lauf wurde angehalten.</translation>
    </message>
    <message>
        <source>Not written: its result name %1 is taken by %2, which comes earlier in the list.</source>
        <translation>Nicht geschrieben: sein Ergebnisname %1 ist von %2 belegt, das früher in der Liste steht.</translation>
    </message>
    <message>
        <source>%1 already exists: done before, kept unchanged.</source>
        <translation>%1 gibt es schon: früher erledigt, unverändert belassen.</translation>
    </message>
    <message>
        <source>%1 could not be written: the output folder %2 no longer exists.</source>
        <translation>%1 konnte nicht geschrieben werden: den Ausgabeordner %2 gibt es nicht mehr.</translation>
    </message>
    <message>
        <source>%1 could not be read: %2; nothing was written.</source>
        <translation>%1 konnte nicht gelesen werden: %2; nichts wurde geschrieben.</translation>
    </message>
    <message>
        <source>frame %1 of %2 is damaged</source>
        <translation>Einzelbild %1 von %2 ist beschädigt</translation>
    </message>
    <message>
        <source>page %1 of %2 cannot be read (%3)</source>
        <translation>Seite %1 von %2 kann nicht gelesen werden (%3)</translation>
    </message>
    <message>
        <source>%1 already exists and would be kept unchanged.</source>
        <translation>%1 gibt es schon; es bliebe unverändert.</translation>
    </message>
    <message>
        <source>its header has an unknown size (%1 bytes)</source>
        <translation>sein Kopf hat eine unbekannte Größe (%1 Bytes)</translation>
    </message>
    <message>
        <source>its header gives %1 colour planes instead of 1</source>
        <translation>sein Kopf nennt %1 Farbebenen statt 1</translation>
    </message>
    <message>
        <source>it has %1 bits per pixel, which Trimora does not read</source>
        <translation>es hat %1 Bit je Pixel, die Trimora nicht liest</translation>
    </message>
    <message>
        <source>its palette claims %1 colours, more than %2 bits per pixel can use</source>
        <translation>seine Palette gibt %1 Farben an, mehr als %2 Bit je Pixel nutzen können</translation>
    </message>
    <message>
        <source>its header gives a width of %1</source>
        <translation>sein Kopf nennt eine Breite von %1</translation>
    </message>
    <message>
        <source>the animation could not be read (%1)</source>
        <translation>die Animation konnte nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>nothing of the animation is kept</source>
        <translation>von der Animation bleibt nichts</translation>
    </message>
    <message>
        <source>the animation could not be written</source>
        <translation>die Animation konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the animation ends early after frame %1</source>
        <translation>die Animation endet vorzeitig nach Einzelbild %1</translation>
    </message>
    <message>
        <source>frame %1 of the animation is damaged</source>
        <translation>Einzelbild %1 der Animation ist beschädigt</translation>
    </message>
    <message>
        <source>frame %1 of the animation is empty</source>
        <translation>Einzelbild %1 der Animation ist leer</translation>
    </message>
    <message>
        <source>frame %1 of the animation has no colours</source>
        <translation>Einzelbild %1 der Animation hat keine Farben</translation>
    </message>
    <message>
        <source>the animation could not be written (%1)</source>
        <translation>die Animation konnte nicht geschrieben werden (%1)</translation>
    </message>
    <message>
        <source>a GIF holds at most 65535 x 65535 pixels</source>
        <translation>ein GIF fasst höchstens 65535 x 65535 Pixel</translation>
    </message>
    <message>
        <source>libheif error %1</source>
        <translation>libheif-Fehler %1</translation>
    </message>
    <message>
        <source>the picture holds no pixels</source>
        <translation>das Bild enthält keine Pixel</translation>
    </message>
    <message>
        <source>not enough memory for %1 x %2 pixels</source>
        <translation>nicht genug Speicher für %1 x %2 Pixel</translation>
    </message>
    <message>
        <source>not enough memory to encode the picture</source>
        <translation>nicht genug Speicher, um das Bild zu kodieren</translation>
    </message>
    <message>
        <source>no %1 encoder is installed (%2)</source>
        <translation>kein %1-Kodierer ist installiert (%2)</translation>
    </message>
    <message>
        <source>the %1 encoder refused this picture (%2)</source>
        <translation>der %1-Kodierer lehnte dieses Bild ab (%2)</translation>
    </message>
    <message>
        <source>the JPEG encoder refused this picture: %1</source>
        <translation>der JPEG-Kodierer lehnte dieses Bild ab: %1</translation>
    </message>
    <message>
        <source>the JPEG XL decoder could not start</source>
        <translation>der JPEG-XL-Dekodierer konnte nicht starten</translation>
    </message>
    <message>
        <source>damaged JPEG XL data</source>
        <translation>beschädigte JPEG-XL-Daten</translation>
    </message>
    <message>
        <source>the file ends before the picture does</source>
        <translation>die Datei endet vor dem Bild</translation>
    </message>
    <message>
        <source>the file holds no picture</source>
        <translation>die Datei enthält kein Bild</translation>
    </message>
    <message>
        <source>the JPEG XL encoder refused this picture (%1)</source>
        <translation>der JPEG-XL-Kodierer lehnte dieses Bild ab (%1)</translation>
    </message>
    <message>
        <source>%1 is %2 x %3 pixels; the largest picture Trimora reads has 400 megapixels (20000 x 20000).</source>
        <translation>%1 hat %2 x %3 Pixel; das größte Bild, das Trimora liest, hat 400 Megapixel (20000 x 20000).</translation>
    </message>
    <message>
        <source>its first frame is empty</source>
        <translation>sein erstes Einzelbild ist leer</translation>
    </message>
    <message>
        <source>damaged picture data</source>
        <translation>beschädigte Bilddaten</translation>
    </message>
    <message>
        <source>%1 is empty.</source>
        <translation>%1 ist leer.</translation>
    </message>
    <message>
        <source>%1 could not be read: %2.</source>
        <translation>%1 konnte nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>%1 is not a picture in a format Trimora reads.</source>
        <translation>%1 ist kein Bild in einem Format, das Trimora liest.</translation>
    </message>
    <message>
        <source>%1 was not read: the run was stopped.</source>
        <translation>%1 wurde nicht gelesen: der Lauf wurde angehalten.</translation>
    </message>
    <message>
        <source>%1 could not be opened: %2.</source>
        <translation>%1 konnte nicht geöffnet werden: %2.</translation>
    </message>
    <message>
        <source>%1 is a folder, not a picture.</source>
        <translation>%1 ist ein Ordner, kein Bild.</translation>
    </message>
    <message>
        <source>%1-bit with transparency</source>
        <translation>%1 Bit mit Transparenz</translation>
    </message>
    <message>
        <source>the %1 encoder refused this picture (%2 x %3 pixels, %4)</source>
        <translation>der %1-Kodierer lehnte dieses Bild ab (%2 x %3 Pixel, %4)</translation>
    </message>
    <message>
        <source>the file system gave no reason (is the disk full?)</source>
        <translation>das Dateisystem nannte keinen Grund (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>%1 already exists and was kept unchanged.</source>
        <translation>%1 gibt es schon; es blieb unverändert.</translation>
    </message>
    <message>
        <source>%1 could not be written: %2.</source>
        <translation>%1 konnte nicht geschrieben werden: %2.</translation>
    </message>
    <message>
        <source>it holds no picture data</source>
        <translation>es enthält keine Bilddaten</translation>
    </message>
    <message>
        <source>its %1 of %2 MB is larger than Trimora reads</source>
        <translation>sein %1 von %2 MB ist größer, als Trimora liest</translation>
    </message>
    <message>
        <source>part %1 of its data cannot be decoded</source>
        <translation>Teil %1 seiner Daten kann nicht dekodiert werden</translation>
    </message>
    <message>
        <source>it is a TIFF of %1-bit floating-point samples, which Trimora does not read</source>
        <translation>es ist ein TIFF mit %1-Bit-Gleitkommawerten, die Trimora nicht liest</translation>
    </message>
    <message>
        <source>it is a TIFF of %1-bit samples, which Trimora does not read</source>
        <translation>es ist ein TIFF mit %1-Bit-Werten, die Trimora nicht liest</translation>
    </message>
    <message>
        <source>damaged TIFF data (%1)</source>
        <translation>beschädigte TIFF-Daten (%1)</translation>
    </message>
    <message>
        <source>it is a TIFF that Trimora does not read (%1)</source>
        <translation>es ist ein TIFF, das Trimora nicht liest (%1)</translation>
    </message>
    <message>
        <source>damaged TIFF data</source>
        <translation>beschädigte TIFF-Daten</translation>
    </message>
    <message>
        <source>a TIFF without a valid size</source>
        <translation>ein TIFF ohne gültige Größe</translation>
    </message>
    <message>
        <source>the TIFF encoder could not start</source>
        <translation>der TIFF-Kodierer konnte nicht starten</translation>
    </message>
    <message>
        <source>not enough memory to write the page</source>
        <translation>nicht genug Speicher, um die Seite zu schreiben</translation>
    </message>
    <message>
        <source>the TIFF encoder refused the page&apos;s layout</source>
        <translation>der TIFF-Kodierer lehnte den Aufbau der Seite ab</translation>
    </message>
    <message>
        <source>the TIFF encoder refused the page</source>
        <translation>der TIFF-Kodierer lehnte die Seite ab</translation>
    </message>
    <message>
        <source>the TIFF encoder could not end the page</source>
        <translation>der TIFF-Kodierer konnte die Seite nicht abschließen</translation>
    </message>
    <message>
        <source>the animation could not be read</source>
        <translation>die Animation konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>the WebP encoder could not start</source>
        <translation>der WebP-Kodierer konnte nicht starten</translation>
    </message>
    <message>
        <source>the WebP encoder refused frame %1 (%2)</source>
        <translation>der WebP-Kodierer lehnte Einzelbild %1 ab (%2)</translation>
    </message>
    <message>
        <source>the animation ends after frame %1 of %2</source>
        <translation>die Animation endet nach Einzelbild %1 von %2</translation>
    </message>
    <message>
        <source>the WebP encoder could not finish (%1)</source>
        <translation>der WebP-Kodierer konnte nicht abschließen (%1)</translation>
    </message>
    <message>
        <source>The metafile renderer %1 could not be started: %2.</source>
        <translation>Der Metadatei-Zeichner %1 konnte nicht gestartet werden: %2.</translation>
    </message>
    <message>
        <source>The run was stopped while the metafile was rendered.</source>
        <translation>Der Lauf wurde angehalten, während die Metadatei gezeichnet wurde.</translation>
    </message>
    <message>
        <source>The Windows Metafile took longer than %1 seconds to render and was given up.</source>
        <translation>Die Windows-Metadatei brauchte länger als %1 Sekunden zum Zeichnen und wurde aufgegeben.</translation>
    </message>
    <message>
        <source>The Windows Metafile made the renderer fail (it is damaged or hostile).</source>
        <translation>Die Windows-Metadatei brachte den Zeichner zum Absturz (sie ist beschädigt oder bösartig).</translation>
    </message>
    <message>
        <source>The Windows Metafile could not be rendered.</source>
        <translation>Die Windows-Metadatei konnte nicht gezeichnet werden.</translation>
    </message>
    <message>
        <source>The metafile renderer gave no picture.</source>
        <translation>Der Metadatei-Zeichner lieferte kein Bild.</translation>
    </message>
    <message>
        <source>The metafile renderer gave a damaged picture.</source>
        <translation>Der Metadatei-Zeichner lieferte ein beschädigtes Bild.</translation>
    </message>
    <message>
        <source>There is not enough memory for a %1 x %2 picture.</source>
        <translation>Es gibt nicht genug Speicher für ein Bild von %1 x %2.</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; could not be saved: the settings store refused the write (%2).</source>
        <translation>Die Einstellung „%1“ konnte nicht gespeichert werden: der Einstellungsspeicher lehnte das Schreiben ab (%2).</translation>
    </message>
    <message>
        <source>Type mismatch: the stored colour &quot;%1&quot; is not a number</source>
        <translation>Typen unverträglich: die gespeicherte Farbe „%1“ ist keine Zahl</translation>
    </message>
    <message>
        <source>Invalid procedure call or argument</source>
        <translation>Ungültiger Prozeduraufruf oder ungültiges Argument</translation>
    </message>
    <message>
        <source>Not written: the output folder has become read-only.</source>
        <translation>Nicht geschrieben: der Ausgabeordner ist schreibgeschützt geworden.</translation>
    </message>
    <message>
        <source>Not written: the disk is full.</source>
        <translation>Nicht geschrieben: der Datenträger ist voll.</translation>
    </message>
    <message>
        <source>%1 could not be written: the output folder %2 has become read-only.</source>
        <translation>%1 konnte nicht geschrieben werden: der Ausgabeordner %2 ist schreibgeschützt geworden.</translation>
    </message>
    <message>
        <source>the disk is full (the result needs %1, %2 are free)</source>
        <translation>der Datenträger ist voll (das Ergebnis braucht %1, frei sind %2)</translation>
    </message>
    <message>
        <source>the part kept does not start on the JPEG&apos;s block grid</source>
        <translation>der behaltene Teil beginnt nicht auf dem Blockraster des JPEG</translation>
    </message>
    <message>
        <source>the source&apos;s coded data is damaged (%1): it cannot be cut without coding it again</source>
        <translation>die codierten Daten der Quelle sind beschädigt (%1): sie lässt sich nicht schneiden, ohne neu zu codieren</translation>
    </message>
    <message>
        <source>the PNG compressor refused this picture</source>
        <translation>der PNG-Kompressor hat dieses Bild abgelehnt</translation>
    </message>
    <message>
        <source>the CRC of its %1 chunk is wrong</source>
        <translation>die Prüfsumme (CRC) seines %1-Blocks stimmt nicht</translation>
    </message>
    <message>
        <source>not enough memory to decode the picture</source>
        <translation>nicht genug Speicher, um das Bild zu decodieren</translation>
    </message>
    <message>
        <source>its compressed picture data is damaged</source>
        <translation>seine komprimierten Bilddaten sind beschädigt</translation>
    </message>
    <message>
        <source>row %1 has an unknown filter type (%2)</source>
        <translation>Zeile %1 hat einen unbekannten Filtertyp (%2)</translation>
    </message>
    <message>
        <source>the picture is too large for a BMP file</source>
        <translation>das Bild ist für eine BMP-Datei zu groß</translation>
    </message>
    <message>
        <source>its run-length data runs past the picture&apos;s edge</source>
        <translation>seine Lauflängendaten reichen über den Bildrand hinaus</translation>
    </message>
    <message>
        <source>it uses colours its palette does not hold</source>
        <translation>es nutzt Farben, die seine Palette nicht enthält</translation>
    </message>
    <message>
        <source>entry %1 of the icon is damaged</source>
        <translation>Eintrag %1 des Symbols ist beschädigt</translation>
    </message>
    <message>
        <source>its TIFF header gives no valid size</source>
        <translation>sein TIFF-Kopf nennt keine gültige Größe</translation>
    </message>
    <message>
        <source>its coding is one the block reader leaves to the decoder</source>
        <translation>seine Kodierung überlässt der Blockleser dem Decoder</translation>
    </message>
    <message>
        <source>a band of its blocks cannot be decoded</source>
        <translation>ein Streifen seiner Blöcke lässt sich nicht dekodieren</translation>
    </message>
    <message>
        <source>its strips or tiles do not fit its size</source>
        <translation>seine Streifen oder Kacheln passen nicht zu seiner Größe</translation>
    </message>
    <message>
        <source>it lacks some of its strips or tiles</source>
        <translation>ihm fehlen einige seiner Streifen oder Kacheln</translation>
    </message>
    <message>
        <source>%1 is too large to be held whole: dust, shading, scanner edges and the automatic preset were not applied, only its colour and tolerance.</source>
        <translation>%1 ist zu groß, um als Ganzes gehalten zu werden: Staub, Schattierung, Scannerkanten und die automatische Voreinstellung wurden nicht angewendet, nur Farbe und Toleranz.</translation>
    </message>
    <message>
        <source>the %1 codec could not be loaded (%2)</source>
        <translation>der %1-Codec konnte nicht geladen werden (%2)</translation>
    </message>
</context>
<context>
    <name>trimora-cli</name>
    <message>
        <source>
--preset auto: each picture is classified from cheap statistics (the colours of its edges, transparency,
noise, how much ink, a dark band) as a scan or page, a photo on a plain background, a graphic on
transparency, a screenshot or line art, and trimmed by the method that fits it: the blank colour,
tolerance, dust, shading and scanner edges are chosen per picture (so --tolerance, --dust, --shading
and --scanner-edges are refused with it); --color is the colour behind transparency, --margin and
--edges apply as usual. A page lying on a scanner&apos;s dark bed, straight or skewed, is trimmed to what
its paper holds, and in a JPEG the compression&apos;s ringing beside an edge counts as margin. The report
then also gives class (scan, photo, graphic, screenshot, line-art) and confidence (0 to 1); the
result lines stay the same.
</source>
        <translation>
--preset auto: jedes Bild wird nach einfachen Kennzahlen (Farben seiner Ränder, Transparenz, Rauschen,
Anteil der Tinte, ein dunkler Streifen) als Scan oder Seite, Foto auf schlichtem Grund, Grafik auf
Transparenz, Bildschirmfoto oder Strichzeichnung eingeordnet und mit dem passenden Verfahren beschnitten:
Randfarbe, Toleranz, Staub, Schattierung und Scannerkanten werden je Bild gewählt (daher werden
--tolerance, --dust, --shading und --scanner-edges damit abgelehnt); --color ist die Farbe hinter der
Transparenz, --margin und --edges gelten wie sonst. Eine Seite auf dem dunklen Scannerdeckel, gerade oder
schräg, wird auf das beschnitten, was ihr Papier trägt, und in einem JPEG zählt das Überschwingen der
Kompression neben einer Kante als Rand. Der Bericht nennt dann auch class (scan, photo, graphic,
screenshot, line-art) und confidence (0 bis 1); die Ergebniszeilen bleiben gleich.
</translation>
    </message>
    <message>
        <source>--preset needs auto</source>
        <translation>--preset braucht auto</translation>
    </message>
    <message>
        <source>--preset auto chooses the blank colour, tolerance, dust, shading and scanner edges itself</source>
        <translation>--preset auto wählt Randfarbe, Toleranz, Staub, Schattierung und Scannerkanten selbst</translation>
    </message>
    <message>
        <source>Try &apos;trimora-cli --help&apos; for more information.</source>
        <translation>Mehr dazu mit &apos;trimora-cli --help&apos;.</translation>
    </message>
    <message>
        <source>--output needs a folder</source>
        <translation>--output braucht einen Ordner</translation>
    </message>
    <message>
        <source>--tolerance needs a percentage from 0 to 100</source>
        <translation>--tolerance braucht einen Prozentwert von 0 bis 100</translation>
    </message>
    <message>
        <source>--dust needs off, isolated or a size in pixels from 1 to 10000</source>
        <translation>--dust braucht off, isolated oder eine Größe in Pixeln von 1 bis 10000</translation>
    </message>
    <message>
        <source>--margin needs a number of pixels from 0 to 100000</source>
        <translation>--margin braucht eine Pixelzahl von 0 bis 100000</translation>
    </message>
    <message>
        <source>--edges needs at least one of top, right, bottom and left</source>
        <translation>--edges braucht mindestens eines von top, right, bottom und left</translation>
    </message>
    <message>
        <source>--jobs needs a number from 1 to 256</source>
        <translation>--jobs braucht eine Zahl von 1 bis 256</translation>
    </message>
    <message>
        <source>-0 goes with --files-from</source>
        <translation>-0 gehört zu --files-from</translation>
    </message>
    <message>
        <source>--files-from needs a file, or - for standard input</source>
        <translation>--files-from braucht eine Datei oder - für die Standardeingabe</translation>
    </message>
    <message>
        <source>--report needs a file, or - for standard output</source>
        <translation>--report braucht eine Datei oder - für die Standardausgabe</translation>
    </message>
    <message>
        <source>--shard needs K/N with 1 &lt;= K &lt;= N</source>
        <translation>--shard braucht K/N mit 1 &lt;= K &lt;= N</translation>
    </message>
    <message>
        <source>--output DIR is required</source>
        <translation>--output ORDNER ist nötig</translation>
    </message>
    <message>
        <source>the output folder %1 does not exist</source>
        <translation>den Ausgabeordner %1 gibt es nicht</translation>
    </message>
    <message>
        <source>no picture or folder given</source>
        <translation>kein Bild und kein Ordner angegeben</translation>
    </message>
    <message>
        <source>%1: skipped, not a picture</source>
        <translation>%1: übergangen, kein Bild</translation>
    </message>
    <message>
        <source>%1: skipped, the folder cannot be read</source>
        <translation>%1: übergangen, der Ordner kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1 cannot be opened: its name is not valid UTF-8.</source>
        <translation>%1 kann nicht geöffnet werden: sein Name ist kein gültiges UTF-8.</translation>
    </message>
    <message>
        <source>the list %1 cannot be read: %2</source>
        <translation>die Liste %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the report %1 cannot be written</source>
        <translation>der Bericht %1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the report %1 could not be written in full</source>
        <translation>der Bericht %1 konnte nicht vollständig geschrieben werden</translation>
    </message>
    <message>
        <source>the output folder was lost; 1 picture was not written</source>
        <translation>der Ausgabeordner ging verloren; 1 Bild wurde nicht geschrieben</translation>
    </message>
    <message>
        <source>the output folder was lost; %1 pictures were not written</source>
        <translation>der Ausgabeordner ging verloren; %1 Bilder wurden nicht geschrieben</translation>
    </message>
    <message>
        <source>%1 would be written</source>
        <translation>%1 würden geschrieben</translation>
    </message>
    <message>
        <source>%1 written</source>
        <translation>%1 geschrieben</translation>
    </message>
    <message>
        <source>, %1 failed</source>
        <translation>, %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>, %1 seconds</source>
        <translation>, %1 Sekunden</translation>
    </message>
    <message>
        <source> (interrupted)</source>
        <translation> (unterbrochen)</translation>
    </message>
    <message>
        <source>Usage: trimora-cli [OPTIONS] --output DIR PATH...
  or:  trimora-cli [OPTIONS] --output DIR --files-from FILE [-0]
Trims the blank border off pictures and writes each result into DIR under the picture&apos;s own base
name, in its format. A PATH that is a folder adds every file of its tree (names starting with
&quot;~&quot;, hidden entries, linked folders and DIR itself skipped; broken and looping links reported and
passed over). A file given twice is one picture. An existing file is never replaced, not even one
that another run beside this one writes meanwhile: it is kept, and the picture reported as kept.

Formats read: JPEG (grey, RGB, CMYK), PNG, GIF (animated), TIFF (many pages), BMP, ICO, CUR, WMF,
WebP, HEIC/HEIF, AVIF, JPEG XL. Written in kind, by the source&apos;s extension: .jpg .jpeg .jpe .jfif -&gt;
JPEG coded like the source; .png; .gif with every frame; .tif .tiff with every page; .ico and .cur
with every entry; .webp with every frame; .heic .heif .hif -&gt; HEIC; .avif; .jxl; else -&gt; BMP.

  --output DIR     folder for the results (required, once; must exist and be writable)
  --color COLOUR   blank colour: #RGB, #RGBA, #RRGGBB, #RRGGBBAA (alpha last, as in CSS), RRGGBB, a
                   colour name, none (as transparent), or auto for the median of each picture&apos;s
                   outermost pixels (default white)
  --tolerance P    a pixel is blank while no channel differs from the blank colour by more than
                   P % of full scale, 0 to 100, and no further than the margin&apos;s own colour and
                   noise need (default 0: exactly; also --fuzz, P or P%)
  --dust MODE      specks in the margin passed over: off, isolated (single pixels and pairs; lines
                   of one pixel stay) or N (also islands up to N pixels thick, apart from the
                   content) (default off)
  --shading        compare each row and column with its own edge pixels (pages lit unevenly,
                   shaded frames)
  --scanner-edges  thin bands along the border apart from the content (scanner bars, page edges,
                   dotted lines) count as margin; it can trim too much
  --margin N       pixels kept around the content, within the picture (default 0)
  --edges LIST     the sides trimmed, any of top,right,bottom,left, or all (default all)
  --lossless-jpeg  JPEG results are cut from the source&apos;s coded blocks, never coded again: their
                   left and top move out to the block grid (8 or 16 pixels), so up to 15 pixels of
                   margin may stay there (without it, a JPEG whose part kept starts on the grid is
                   cut that way anyway)
  --jobs N         pictures trimmed at once (default: the number of cores)
  --files-from FILE  take the paths from FILE (- for standard input), one per line; a list holding
                   NUL bytes needs -0
  -0, --null       the paths of --files-from end with a NUL byte, as find -print0 writes them
  --report FILE    a JSON object per picture, one per line, as each finishes (- for standard
                   output, which then carries nothing else); its fields are listed below
  --dry-run        find and report every rectangle; write nothing
  --skip-existing  a result already in DIR counts as done (reported as kept, exit status 0), so an
                   interrupted run is resumed by running the same command again
  --shard K/N      take only the K-th of N parts of the pictures (1 &lt;= K &lt;= N), chosen by a hash of
                   each picture&apos;s result name (letter case folded where the file system folds it):
                   pictures that would share a result name are in one part, where the first in the
                   list gets it, as in a single run; a part does not change when the list is reordered
  --quiet          no progress line and no summary
  --help           show this text
  --version        show the version

Each result is printed on standard output as SOURCE -&gt; RESULT WIDTHxHEIGHT+X+Y (X and Y: where
the part kept starts in the source, upright), each failure on standard error as SOURCE: reason,
in the order they finish.
Every path given gets one line (and one line in the report) and one count in the summary.
Exit status: 0 when every picture was written (or, with --skip-existing, found done); 1 when any
failed or was not written (a name taken by an earlier picture, a disk full, an output folder lost);
3 when none failed but some results were kept because a file of their name was already in DIR
(nothing replaced, nothing new written for them); 2 for a usage error; 130 when interrupted.

Report fields (--report): source, result (null when none), verdict (written, planned in a dry run,
kept, name-taken, not-a-picture, read-failed, write-failed, stopped), passed_over (a non-picture met
in a folder), source_width, source_height, result_width, result_height (0 when unknown), kept
({x, y, width, height} of the source kept, upright; null when none), exact (the same for the part
the exact trim keeps, when a JPEG was cut on its block grid; null otherwise), frames (frames, pages or
entries), all_blank, message (empty when written), seconds (time taken). Bytes of a path that are
not UTF-8 are written as \xHH.
</source>
        <translation>Aufruf: trimora-cli [OPTIONEN] --output ORDNER PFAD...
  oder: trimora-cli [OPTIONEN] --output ORDNER --files-from DATEI [-0]
Schneidet den leeren Rand von Bildern ab und schreibt jedes Ergebnis unter dem Grundnamen des Bildes in
ORDNER, in seinem Format. Ein PFAD, der ein Ordner ist, fügt jede Datei seines Baums hinzu (Namen, die
mit &quot;~&quot; beginnen, versteckte Einträge, verlinkte Ordner und ORDNER selbst ausgenommen; defekte und
kreisförmige Links werden gemeldet und übergangen). Eine zweimal genannte Datei ist ein Bild. Eine
vorhandene Datei wird nie ersetzt, auch keine, die ein anderer Lauf daneben inzwischen schreibt: sie
bleibt, und das Bild wird als belassen gemeldet.

Gelesene Formate: JPEG (Grau, RGB, CMYK), PNG, GIF (animiert), TIFF (mehrseitig), BMP, ICO, CUR, WMF,
WebP, HEIC/HEIF, AVIF, JPEG XL. Geschrieben wie die Quelle, nach ihrer Endung: .jpg .jpeg .jpe .jfif -&gt;
JPEG, kodiert wie die Quelle; .png; .gif mit jedem Einzelbild; .tif .tiff mit jeder Seite; .ico und .cur
mit jedem Eintrag; .webp mit jedem Einzelbild; .heic .heif .hif -&gt; HEIC; .avif; .jxl; sonst -&gt; BMP.

  --output ORDNER  Ordner für die Ergebnisse (nötig, einmal; muss vorhanden und beschreibbar sein)
  --color FARBE    Randfarbe: #RGB, #RGBA, #RRGGBB, #RRGGBBAA (Alpha zuletzt, wie in CSS), RRGGBB,
                   ein Farbname, none (wie transparent) oder auto für den Median der äußersten Pixel
                   jedes Bildes (Vorgabe: weiß)
  --tolerance P    ein Pixel ist leer, solange kein Kanal um mehr als P % des Vollausschlags von
                   der Randfarbe abweicht, 0 bis 100, und nicht weiter, als Farbe und Rauschen des
                   Rands verlangen (Vorgabe 0: genau; auch --fuzz, P oder P%)
  --dust MODUS     Staub im Rand übergehen: off, isolated (einzelne Pixel und Paare; Linien von
                   einem Pixel bleiben) oder N (auch Inseln bis N Pixel Dicke, getrennt vom
                   Inhalt) (Vorgabe off)
  --shading        jede Zeile und Spalte mit ihren eigenen Randpixeln vergleichen (ungleich
                   beleuchtete Seiten, schattierte Rahmen)
  --scanner-edges  schmale Streifen am Rand, getrennt vom Inhalt (Scannerbalken, Seitenkanten,
                   gepunktete Linien), gelten als Rand; das kann zu viel abschneiden
  --margin N       Pixel, die um den Inhalt stehen bleiben, innerhalb des Bildes (Vorgabe 0)
  --edges LISTE    die beschnittenen Seiten, beliebige aus top,right,bottom,left, oder all (Vorgabe: alle)
  --lossless-jpeg  JPEG-Ergebnisse werden aus den codierten Blöcken der Quelle geschnitten, nie neu
                   codiert: ihr linker und oberer Rand rücken nach außen auf das Blockraster (8 oder
                   16 Pixel), dort können also bis zu 15 Pixel Rand bleiben (ohne die Option wird ein
                   JPEG, dessen behaltener Teil auf dem Raster beginnt, trotzdem so geschnitten)
  --jobs N         gleichzeitig beschnittene Bilder (Vorgabe: die Zahl der Kerne)
  --files-from DATEI  die Pfade aus DATEI nehmen (- für die Standardeingabe), einer je Zeile; eine
                   Liste mit NUL-Bytes braucht -0
  -0, --null       die Pfade von --files-from enden mit einem NUL-Byte, wie find -print0 sie schreibt
  --report DATEI   ein JSON-Objekt je Bild, eines je Zeile, sobald es fertig ist (- für die
                   Standardausgabe, die dann nichts anderes enthält); die Felder stehen unten
  --dry-run        jedes Rechteck ermitteln und melden; nichts schreiben
  --skip-existing  ein Ergebnis, das schon in ORDNER liegt, gilt als erledigt (gemeldet als kept,
                   Exit-Status 0): ein unterbrochener Lauf wird durch denselben Befehl fortgesetzt
  --shard K/N      nur den K-ten von N Teilen der Bilder nehmen (1 &lt;= K &lt;= N), gewählt nach einem
                   Hash des Ergebnisnamens jedes Bildes (Groß- und Kleinschreibung gleichgesetzt, wo das
                   Dateisystem es tut): Bilder, die sich einen Ergebnisnamen teilen würden, liegen in
                   einem Teil, wo das erste der Liste ihn bekommt, wie in einem einzigen Lauf; ein Teil
                   bleibt bei anderer Reihenfolge der Liste gleich
  --quiet          keine Fortschrittszeile und keine Zusammenfassung
  --help           diesen Text zeigen
  --version        die Version zeigen

Jedes Ergebnis erscheint auf der Standardausgabe als QUELLE -&gt; ERGEBNIS BREITExHÖHE+X+Y (X und Y: wo
der behaltene Teil in der Quelle beginnt, aufrecht), jeder Fehler auf der Standardfehlerausgabe als
QUELLE: Grund, in der Reihenfolge, in der sie fertig werden.
Jeder angegebene Pfad bekommt eine Zeile (und eine Zeile im Bericht) und wird in der Zusammenfassung
einmal gezählt.
Exit-Status: 0, wenn jedes Bild geschrieben (oder, mit --skip-existing, erledigt vorgefunden) wurde;
1, wenn eines scheiterte oder nicht geschrieben wurde (Name von einem früheren Bild belegt, Datenträger
voll, Ausgabeordner verloren); 3, wenn keines scheiterte, aber Ergebnisse belassen wurden, weil eine
Datei ihres Namens schon in ORDNER lag (nichts ersetzt, für sie nichts Neues geschrieben); 2 bei einem
Aufruffehler; 130 bei Unterbrechung.

Felder des Berichts (--report): source, result (null, wenn keines), verdict (written, planned bei
--dry-run, kept, name-taken, not-a-picture, read-failed, write-failed, stopped), passed_over (eine
Nicht-Bild-Datei in einem Ordner), source_width, source_height, result_width, result_height (0, wenn
unbekannt), kept ({x, y, width, height} des behaltenen Teils der Quelle, aufrecht; null, wenn keiner),
exact (dasselbe für den Teil, den der genaue Zuschnitt behält, wenn ein JPEG auf seinem Blockraster
geschnitten wurde; sonst null),
frames (Einzelbilder, Seiten oder Einträge), all_blank, message (leer, wenn geschrieben), seconds
(benötigte Zeit). Bytes eines Pfades, die kein UTF-8 sind, werden als \xHH geschrieben.
</translation>
    </message>
    <message>
        <source>--output is given more than once</source>
        <translation>--output ist mehrfach angegeben</translation>
    </message>
    <message>
        <source>--%1 %2: the name is not valid UTF-8, which cannot be opened</source>
        <translation>--%1 %2: der Name ist kein gültiges UTF-8 und kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>--color needs #RGB, #RGBA, #RRGGBB, #RRGGBBAA, RRGGBB, a colour name, none or auto</source>
        <translation>--color braucht #RGB, #RGBA, #RRGGBB, #RRGGBBAA, RRGGBB, einen Farbnamen, none oder auto</translation>
    </message>
    <message>
        <source>--edges needs all, or a list of top, right, bottom and left, separated by commas</source>
        <translation>--edges braucht all oder eine Liste aus top, right, bottom und left, durch Kommas getrennt</translation>
    </message>
    <message>
        <source>the output folder %1 cannot be written to (it is read-only)</source>
        <translation>in den Ausgabeordner %1 kann nicht geschrieben werden (er ist schreibgeschützt)</translation>
    </message>
    <message>
        <source>%1: skipped, %2</source>
        <translation>%1: übergangen, %2</translation>
    </message>
    <message>
        <source>%1 cannot be entered: its name is not valid UTF-8; nothing in it was read.</source>
        <translation>%1 kann nicht betreten werden: sein Name ist kein gültiges UTF-8; nichts darin wurde gelesen.</translation>
    </message>
    <message>
        <source>a broken link (its target does not exist)</source>
        <translation>ein defekter Link (sein Ziel gibt es nicht)</translation>
    </message>
    <message>
        <source>a link that loops back on itself</source>
        <translation>ein Link, der im Kreis auf sich selbst zurückführt</translation>
    </message>
    <message>
        <source>%1 is %2.</source>
        <translation>%1 ist %2.</translation>
    </message>
    <message>
        <source>no such file or folder</source>
        <translation>keine solche Datei und kein solcher Ordner</translation>
    </message>
    <message>
        <source>the list %1 holds NUL bytes: use -0</source>
        <translation>die Liste %1 enthält NUL-Bytes: -0 verwenden</translation>
    </message>
    <message>
        <source>the disk is full; 1 picture was not written</source>
        <translation>der Datenträger ist voll; 1 Bild wurde nicht geschrieben</translation>
    </message>
    <message>
        <source>the disk is full; %1 pictures were not written</source>
        <translation>der Datenträger ist voll; %1 Bilder wurden nicht geschrieben</translation>
    </message>
    <message>
        <source>the output folder has become read-only; 1 picture was not written</source>
        <translation>der Ausgabeordner ist schreibgeschützt geworden; 1 Bild wurde nicht geschrieben</translation>
    </message>
    <message>
        <source>the output folder has become read-only; %1 pictures were not written</source>
        <translation>der Ausgabeordner ist schreibgeschützt geworden; %1 Bilder wurden nicht geschrieben</translation>
    </message>
    <message>
        <source>, %1 kept (done before)</source>
        <translation>, %1 belassen (schon erledigt)</translation>
    </message>
    <message>
        <source>, %1 kept (already in the output folder)</source>
        <translation>, %1 belassen (schon im Ausgabeordner)</translation>
    </message>
    <message>
        <source>, %1 not written (result name taken by an earlier picture)</source>
        <translation>, %1 nicht geschrieben (Ergebnisname von einem früheren Bild belegt)</translation>
    </message>
    <message>
        <source>, %1 passed over (not pictures)</source>
        <translation>, %1 übergangen (keine Bilder)</translation>
    </message>
    <message>
        <source>, %1 passed over (broken or looping links)</source>
        <translation>, %1 übergangen (defekte oder kreisförmige Links)</translation>
    </message>
    <message>
        <source>, %1 not written (stopped)</source>
        <translation>, %1 nicht geschrieben (angehalten)</translation>
    </message>
</context>
<context>
    <name>trimora::ErrorTrap</name>
    <message>
        <source>at line </source>
        <translation>in Zeile </translation>
    </message>
    <message>
        <source>Please email screenshot of this message to </source>
        <translation>Bitte senden Sie ein Bildschirmfoto dieser Meldung an </translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Anwendungsfehler</translation>
    </message>
</context>
<context>
    <name>trimora::Form1</name>
    <message>
        <source>Each picture is taken for a scan, a photo, a graphic, a screenshot or line art and trimmed by the method that fits it: blank colour, tolerance, dust, shading and scanner edges are chosen per picture.</source>
        <translation>Jedes Bild wird als Scan, Foto, Grafik, Bildschirmfoto oder Strichzeichnung erkannt und mit dem passenden Verfahren beschnitten: Randfarbe, Toleranz, Staub, Schattierung und Scannerkanten werden je Bild gewählt.</translation>
    </message>
    <message>
        <source>Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.</source>
        <translation>Dateien hierher ziehen. Doppelklick entfernt einen Eintrag. Die Linie | nach rechts aus dem Fenster ziehen, um ganze Namen zu sehen.</translation>
    </message>
    <message>
        <source>Progress Bar</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Add File(s) - Hold Ctrl or Shift to select multiple files</source>
        <translation>Datei(en) hinzufügen – Strg oder Umschalt halten, um mehrere Dateien zu wählen</translation>
    </message>
    <message>
        <source>All Pictures (*.bmp *.gif *.jpg *.png *.ico *.wmf *.tif *.jpeg *.jpe *.jfif *.tiff *.cur *.webp *.heic *.heif *.hif *.avif *.jxl)</source>
        <translation>Alle Bilder (*.bmp *.gif *.jpg *.png *.ico *.wmf *.tif *.jpeg *.jpe *.jfif *.tiff *.cur *.webp *.heic *.heif *.hif *.avif *.jxl)</translation>
    </message>
    <message>
        <source>Save Results To This Folder</source>
        <translation>Ergebnisse in diesem Ordner speichern</translation>
    </message>
    <message>
        <source>Add Image File(s)</source>
        <translation>Bilddatei(en) hinzufügen</translation>
    </message>
    <message>
        <source>Add All File(s) In Folder</source>
        <translation>Alle Dateien eines Ordners</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Load Sample/Example Files</source>
        <translation>Beispieldateien laden</translation>
    </message>
    <message>
        <source>Color Of Blank Space To Remove</source>
        <translation>Farbe des zu entfernenden Rands</translation>
    </message>
    <message>
        <source>Select Color</source>
        <translation>Farbe wählen</translation>
    </message>
    <message>
        <source>Start Cropping</source>
        <translation>Zuschneiden starten</translation>
    </message>
    <message>
        <source>Trim options</source>
        <translation>Zuschnitt</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Take each picture&apos;s blank colour from its outermost pixels instead of the colour chosen on the left.</source>
        <translation>Die Randfarbe jedes Bildes aus seinen äußersten Pixeln nehmen statt der links gewählten Farbe.</translation>
    </message>
    <message>
        <source>Blank colour:</source>
        <translation>Randfarbe:</translation>
    </message>
    <message>
        <source>Exact</source>
        <translation>Genau</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Gering</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Tolerance:</source>
        <translation>Toleranz:</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Isolated pixels</source>
        <translation>Einzelne Pixel</translation>
    </message>
    <message>
        <source>Up to N px</source>
        <translation>Bis N px</translation>
    </message>
    <message>
        <source>Dust:</source>
        <translation>Staub:</translation>
    </message>
    <message>
        <source>Dust size:</source>
        <translation>Staubgröße:</translation>
    </message>
    <message>
        <source>Shading</source>
        <translation>Schattierung</translation>
    </message>
    <message>
        <source>Compare each row and column with its own edge pixels: for pages lit unevenly and shaded frames.</source>
        <translation>Jede Zeile und Spalte mit ihren eigenen Randpixeln vergleichen: für ungleichmäßig beleuchtete Seiten und schattierte Rahmen.</translation>
    </message>
    <message>
        <source>Uneven light:</source>
        <translation>Ungleiches Licht:</translation>
    </message>
    <message>
        <source>Scanner edges</source>
        <translation>Scannerkanten</translation>
    </message>
    <message>
        <source>Thin bands along the border, apart from the content (scanner bars, page edges, dotted lines), count as margin. It can trim too much.</source>
        <translation>Schmale Streifen am Rand, getrennt vom Inhalt (Scannerbalken, Seitenkanten, gepunktete Linien), gelten als Rand. Das kann zu viel abschneiden.</translation>
    </message>
    <message>
        <source>Scans:</source>
        <translation>Scans:</translation>
    </message>
    <message>
        <source>Lossless</source>
        <translation>Verlustfrei</translation>
    </message>
    <message>
        <source>JPEG results are cut from the source&apos;s coded blocks, never coded again. Their left and top move out to the block grid, so up to 15 pixels of margin may stay there.</source>
        <translation>JPEG-Ergebnisse werden aus den codierten Blöcken der Quelle geschnitten, nie neu codiert. Ihr linker und oberer Rand rücken nach außen auf das Blockraster, dort können also bis zu 15 Pixel Rand bleiben.</translation>
    </message>
    <message>
        <source>JPEG:</source>
        <translation>JPEG:</translation>
    </message>
    <message>
        <source>Margin:</source>
        <translation>Abstand:</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Oben</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Unten</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Edges trimmed:</source>
        <translation>Beschnittene Seiten:</translation>
    </message>
    <message>
        <source>Folder does not exist. Please select another folder.</source>
        <translation>Der Ordner existiert nicht. Bitte wählen Sie einen anderen Ordner.</translation>
    </message>
    <message>
        <source>Written: %1 (%2 × %3)</source>
        <translation>Geschrieben: %1 (%2 × %3)</translation>
    </message>
    <message>
        <source>Kept: %1 was already in the output folder and was left unchanged.</source>
        <translation>Belassen: %1 lag schon im Ausgabeordner und blieb unverändert.</translation>
    </message>
    <message>
        <source>Name taken: </source>
        <translation>Name vergeben: </translation>
    </message>
    <message>
        <source>Not a picture: </source>
        <translation>Kein Bild: </translation>
    </message>
    <message>
        <source>Failed: </source>
        <translation>Fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Custom (%1 %)</source>
        <translation>Eigene (%1 %)</translation>
    </message>
    <message>
        <source>Image File(s)</source>
        <translation>Bilddatei(en)</translation>
    </message>
    <message>
        <source>You&apos;ve selected too many files to add.</source>
        <translation>Sie haben zu viele Dateien zum Hinzufügen gewählt.</translation>
    </message>
    <message>
        <source>Please try adding via the &quot;Add All&quot; button.</source>
        <translation>Bitte fügen Sie sie über „Alle Dateien eines Ordners“ hinzu.</translation>
    </message>
    <message>
        <source>Enter file extension to load:</source>
        <translation>Dateiendung der zu ladenden Dateien:</translation>
    </message>
    <message>
        <source>(* for all files, txt for all txt files, doc for all doc files, etc.)</source>
        <translation>(* für alle Dateien, txt für alle txt-Dateien, doc für alle doc-Dateien usw.)</translation>
    </message>
    <message>
        <source>Please select folder:</source>
        <translation>Bitte wählen Sie einen Ordner:</translation>
    </message>
    <message>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>Soll der Ordner mit den Beispieldateien geöffnet werden (damit Sie sie vor der Bearbeitung ansehen können)?</translation>
    </message>
    <message>
        <source>Processing file: </source>
        <translation>Bearbeite Datei: </translation>
    </message>
    <message>
        <source>No files added.</source>
        <translation>Keine Dateien hinzugefügt.</translation>
    </message>
    <message>
        <source>Processing: </source>
        <translation>Bearbeite: </translation>
    </message>
    <message>
        <source>1 picture was not written.</source>
        <translation>1 Bild wurde nicht geschrieben.</translation>
    </message>
    <message>
        <source>%1 pictures were not written.</source>
        <translation>%1 Bilder wurden nicht geschrieben.</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <source>Please wait.. </source>
        <translation>Bitte warten.. </translation>
    </message>
    <message>
        <source>The folder could not be shown: this desktop has no file manager set up to open folders.<byte value="xd"/>
%1</source>
        <translation>Der Ordner konnte nicht angezeigt werden: auf diesem Desktop ist kein Dateimanager zum Öffnen von Ordnern eingerichtet.<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Not used while the blank colour is Automatic: each picture&apos;s own border colour is taken instead.</source>
        <translation>Nicht verwendet, solange die Randfarbe automatisch ist: stattdessen wird die Randfarbe jedes Bildes genommen.</translation>
    </message>
</context>
<context>
    <name>trimora::PreviewPane</name>
    <message>
        <source> (automatic: %1, %2 % sure)</source>
        <translation> (automatisch: %1, zu %2 % sicher)</translation>
    </message>
    <message>
        <source>pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>entries</source>
        <translation>Einträgen</translation>
    </message>
    <message>
        <source>frames</source>
        <translation>Einzelbildern</translation>
    </message>
    <message>
        <source> (the first of %1 %2)</source>
        <translation> (das erste von %1 %2)</translation>
    </message>
    <message>
        <source>all blank: written whole</source>
        <translation>ganz leer: wird unverändert geschrieben</translation>
    </message>
    <message>
        <source>nothing to trim</source>
        <translation>nichts abzuschneiden</translation>
    </message>
    <message>
        <source>source %1 → result %2</source>
        <translation>Quelle %1 → Ergebnis %2</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Select a picture in the list to see its trim.</source>
        <translation>Wählen Sie ein Bild in der Liste, um seinen Zuschnitt zu sehen.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>End the run after the picture being written.</source>
        <translation>Den Lauf nach dem Bild beenden, das gerade geschrieben wird.</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Ausgabeordner öffnen</translation>
    </message>
    <message>
        <source>Working out the trim of %1 …</source>
        <translation>Ermittle den Zuschnitt von %1 …</translation>
    </message>
    <message>
        <source>The picture cannot be shown: %1</source>
        <translation>Das Bild kann nicht gezeigt werden: %1</translation>
    </message>
    <message>
        <source>its reduced copy cannot be read</source>
        <translation>seine verkleinerte Kopie kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Dimmed: the margin the trim removes.
Red frame: the rectangle kept.
Checkerboard: transparent parts of the picture.</source>
        <translation>Abgedunkelt: der Rand, den das Zuschneiden entfernt.
Roter Rahmen: das behaltene Rechteck.
Schachbrett: durchsichtige Teile des Bildes.</translation>
    </message>
</context>
<context>
    <name>trimora::RunSummary</name>
    <message>
        <source>%1 written</source>
        <translation>%1 geschrieben</translation>
    </message>
    <message>
        <source>%1 kept (already in the output folder)</source>
        <translation>%1 belassen (schon im Ausgabeordner)</translation>
    </message>
    <message>
        <source>%1 not written (result name taken by an earlier picture)</source>
        <translation>%1 nicht geschrieben (Ergebnisname von einem früheren Bild belegt)</translation>
    </message>
    <message>
        <source>%1 passed over (not pictures)</source>
        <translation>%1 übergangen (keine Bilder)</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>%1 not written (the output folder was lost)</source>
        <translation>%1 nicht geschrieben (der Ausgabeordner ging verloren)</translation>
    </message>
    <message>
        <source>%1 not written (the run was stopped)</source>
        <translation>%1 nicht geschrieben (der Lauf wurde angehalten)</translation>
    </message>
    <message>
        <source>These results already existed in the output folder and were kept unchanged:</source>
        <translation>Diese Ergebnisse lagen schon im Ausgabeordner und blieben unverändert:</translation>
    </message>
    <message>
        <source>Not written, because an earlier picture of this run has the same result name:</source>
        <translation>Nicht geschrieben, weil ein früheres Bild dieses Laufs denselben Ergebnisnamen hat:</translation>
    </message>
    <message>
        <source>Passed over, not pictures:</source>
        <translation>Übergangen, keine Bilder:</translation>
    </message>
    <message>
        <source>Failed:</source>
        <translation>Fehlgeschlagen:</translation>
    </message>
    <message>
        <source>Not written, because the run stopped first:</source>
        <translation>Nicht geschrieben, weil der Lauf vorher angehalten wurde:</translation>
    </message>
    <message>
        <source>%1 not written (the disk is full)</source>
        <translation>%1 nicht geschrieben (der Datenträger ist voll)</translation>
    </message>
    <message>
        <source>%1 not written (the output folder has become read-only)</source>
        <translation>%1 nicht geschrieben (der Ausgabeordner ist schreibgeschützt geworden)</translation>
    </message>
</context>
</TS>
