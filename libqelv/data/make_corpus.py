#!/usr/bin/python3
"""Writes the built-in XML corpus of libqelv (5,320,108 bytes) or checks a file against it.

The corpus is the tail of a ustar archive of 21 XML documents: it starts inside the first
document, every later document follows its 512-byte header block, every document is
zero-padded to a whole block, and the archive's two zero end blocks close it. The text
comes from a small PRNG of our own (SplitMix64), so the output never depends on the
Python version.

usage: make_corpus.py OUTPUT          write the corpus
       make_corpus.py --check FILE    exit 1 unless FILE holds exactly the corpus
"""
import sys
import time

CORPUS_SIZE = 5_320_108
BLOCK = 512
STOCK_SENTENCES = 50
STOCK_PERCENT = 96
MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def between(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def chance(self, percent):
        return self.below(100) < percent

    def pick(self, items):
        return items[self.below(len(items))]

    def zipf_pick(self, items):
        # Cubing a uniform value favours the front of the list, as word use does.
        u = self.next() / 2.0**64
        return items[int(u * u * u * len(items))]


BASE_WORDS = """the of and to in a is that for it as with was on be by at this from have or
not are an but which one all were when we there can more if has been their will other
about out many then them these some her would make like him into time two look more
write go see number no way could people my than first water been call who oil its now
find long down day did get come made may part over new sound take only little work know
place year live me back give most very after thing our just name good sentence man think
say great where help through much before line right too mean old any same tell boy follow
came want show also around form three small set put end does another well large must big
even such because turn here why ask went men read need land different home us move try
kind hand picture again change off play spell air away animal house point page letter
mother answer found study still learn should world high every near add food between own
below country plant last school father keep tree never start city earth eye light thought
head under story saw left few while along might close something seem next hard open
example begin life always those both paper together got group often run important until
children side feet car mile night walk white sea began grow took river four carry state
once book hear stop without second later miss idea enough eat face watch far real almost
let above girl sometimes mountain cut young talk soon list song being leave family body
music color stand sun question fish area mark dog horse birds problem complete room knew
since ever piece told usually friends easy heard order red door sure become top ship
across today during short better best however low hours black products happened whole
measure remember early waves reached listen wind rock space covered fast several hold
himself toward five step morning passed vowel true hundred against pattern numeral table
north slowly money map farm pulled draw voice seen cold cried plan notice south sing war
ground fall king town unit figure certain field travel wood fire upon done english road
half ten fly gave box finally wait correct oh quickly person became shown minutes strong
verb stars front feel fact inches street decided contain course surface produce building
ocean class note nothing rest carefully scientists inside wheels stay green known island
week less machine base ago stood plane system behind ran round boat game force brought
understand warm common bring explain dry though language shape deep thousands yes clear
equation yet government filled heat full hot check object bread rule among noun power
cannot able six size dark ball material special heavy fine pair circle include built
market report service network storage release update customer account order payment
delivery shipping invoice warehouse supplier quality standard version module library
server client request response message channel session record entry value status result""".split()

SYLLABLES = ("ka ve lo mi ran tor sel dun pra qui bel sto mar ni ga fen ul cor das vin tra "
             "ko pel yr zan mo ru shi lek bar ten wen dra fo gil hu").split()


def build_vocabulary(rng):
    words = list(dict.fromkeys(BASE_WORDS))
    while len(words) < 700:
        w = "".join(rng.pick(SYLLABLES) for _ in range(rng.between(2, 4)))
        if w not in words:
            words.append(w)
    # A fixed shuffle decides which words are common.
    for i in range(len(words) - 1, 0, -1):
        j = rng.below(i + 1)
        words[i], words[j] = words[j], words[i]
    return words


class Text:
    def __init__(self, rng, vocabulary):
        self.rng = rng
        self.words = vocabulary
        self.names = [w.capitalize() for w in vocabulary[:400]]
        self.serials = {}
        self.clock = 1_400_000_000
        # Real documents repeat themselves: most sentences come from a pool of stock
        # phrases, the rest are new.
        self.stock = [self.fresh_sentence() for _ in range(STOCK_SENTENCES)]
        self.stock_titles = [self.fresh_title() for _ in range(STOCK_SENTENCES)]

    def word(self):
        return self.rng.zipf_pick(self.words)

    def words_(self, lo, hi):
        return " ".join(self.word() for _ in range(self.rng.between(lo, hi)))

    def sentence(self):
        if self.rng.chance(STOCK_PERCENT):
            return self.rng.zipf_pick(self.stock)
        return self.fresh_sentence()

    def fresh_sentence(self):
        s = self.words_(6, 18)
        return s[0].upper() + s[1:] + self.rng.pick([".", ".", ".", "!", "?"])

    def paragraph(self, lo=2, hi=6):
        return " ".join(self.sentence() for _ in range(self.rng.between(lo, hi)))

    def title(self):
        if self.rng.chance(STOCK_PERCENT):
            return self.rng.zipf_pick(self.stock_titles)
        return self.fresh_title()

    def fresh_title(self):
        return " ".join(w.capitalize() for w in self.words_(2, 5).split())

    def name(self):
        return f"{self.rng.pick(self.names)} {self.rng.pick(self.names)}"

    def serial(self, key, start, step):
        """Ids in real files mostly count up: the next of a series, `step` at most apart."""
        value = self.serials.get(key, start) + self.rng.between(1, step)
        self.serials[key] = value
        return value

    def now(self):
        # Records are written in time order, a few minutes apart.
        self.clock += self.rng.between(1, 900)
        return time.gmtime(self.clock)

    def date(self):
        return time.strftime("%Y-%m-%d", self.now())

    def timestamp(self):
        return time.strftime("%Y-%m-%dT%H:%M:%SZ", self.now())

    def rfc822(self):
        r = self.rng
        day = r.pick(["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"])
        month = r.pick(["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
                        "Nov", "Dec"])
        return (f"{day}, {r.between(1, 28):02d} {month} {r.between(2009, 2024)} "
                f"{r.between(0, 23):02d}:{r.between(0, 59):02d}:00 +0000")

    def url(self):
        host = self.rng.pick(["www.example.org", "shop.example.com", "docs.example.net",
                              "news.example.org", "example.com"])
        path = "/".join(self.word() for _ in range(self.rng.between(1, 3)))
        return f"https://{host}/{path}"

    def email(self):
        return f"{self.word()}.{self.word()}@example.{self.rng.pick(['org', 'com', 'net'])}"


PALETTE = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2",
           "#7f7f7f", "#bcbd22", "#17becf", "#ffffff", "#000000"]
ZIPS = ["10115", "20095", "28195", "30159", "40213", "50667", "60311", "70173", "80331"]


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


# Each kind writes items into `out` until the document reaches its size.
def catalog(t, r, out):
    out.append(f'  <product id="P{t.serial("product", 10000, 7)}" sku="{t.word()[:3].upper()}-'
               f'{r.between(100, 999)}">\n    <name>{t.title()}</name>\n'
               f'    <price currency="{r.pick(["EUR", "USD", "GBP"])}">'
               f'{r.between(1, 999)}.{r.between(0, 99):02d}</price>\n'
               f'    <stock>{r.between(0, 500)}</stock>\n'
               f'    <description>{esc(t.paragraph(1, 3))}</description>\n    <tags>'
               + "".join(f"<tag>{t.word()}</tag>" for _ in range(r.between(1, 4)))
               + "</tags>\n  </product>\n")


def feed(t, r, out):
    out.append(f"    <item>\n      <title>{esc(t.title())}</title>\n"
               f"      <link>{t.url()}</link>\n      <pubDate>{t.rfc822()}</pubDate>\n"
               f"      <guid isPermaLink=\"false\">{t.serial('guid', 0x5F3A0000, 4000):08x}</guid>\n"
               f"      <category>{t.word()}</category>\n"
               f"      <description>{esc(t.paragraph(2, 5))}</description>\n    </item>\n")


def sitemap(t, r, out):
    out.append(f"  <url>\n    <loc>{t.url()}.html</loc>\n    <lastmod>{t.date()}</lastmod>\n"
               f"    <changefreq>{r.pick(['daily', 'weekly', 'monthly', 'yearly'])}"
               f"</changefreq>\n    <priority>0.{r.between(1, 9)}</priority>\n  </url>\n")


def books(t, r, out):
    out.append(f'  <book isbn="978-{r.between(0, 9)}-{r.between(1000, 9999)}-'
               f'{r.between(1000, 9999)}-{r.between(0, 9)}" lang="en">\n'
               f"    <title>{esc(t.title())}</title>\n    <author>{t.name()}</author>\n"
               f"    <year>{r.between(1890, 2024)}</year>\n"
               f"    <publisher>{t.title()} Press</publisher>\n"
               f"    <pages>{r.between(80, 900)}</pages>\n"
               f"    <summary>{esc(t.paragraph(2, 6))}</summary>\n  </book>\n")


def events(t, r, out):
    level = r.pick(["INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"])
    out.append(f'  <event ts="{t.timestamp()}" level="{level}" '
               f'source="{t.word()}.{t.word()}" thread="{r.between(1, 64)}">\n'
               f"    <message>{esc(t.sentence())}</message>\n"
               + (f"    <detail code=\"{r.between(100, 599)}\">{esc(t.sentence())}</detail>\n"
                  if r.chance(30) else "")
               + "  </event>\n")


def drawing(t, r, out):
    if r.chance(50):
        points = " ".join(f"L {r.between(0, 480) * 4} {r.between(0, 270) * 4}"
                          for _ in range(r.between(2, 8)))
        out.append(f'  <path id="p{r.between(1, 99999)}" d="M {r.between(0, 1920)} '
                   f'{r.between(0, 1080)} {points} Z" fill="{r.pick(PALETTE)}" '
                   f'stroke="none"/>\n')
    else:
        out.append(f'  <circle cx="{r.between(0, 1920)}" cy="{r.between(0, 1080)}" '
                   f'r="{r.between(1, 120)}" fill="{r.pick(PALETTE)}" '
                   f'opacity="0.{r.between(1, 9)}"/>\n')


def article(t, r, out):
    out.append(f"  <h2>{esc(t.title())}</h2>\n")
    for _ in range(r.between(1, 4)):
        text = esc(t.paragraph(2, 7))
        if r.chance(40):
            text += f' See <a href="{t.url()}">{t.words_(1, 3)}</a> for <em>{t.word()}</em>.'
        out.append(f"  <p>{text}</p>\n")


def mapdata(t, r, out):
    node = t.serial("node", 300000000, 40)
    lat = 535000000 + r.below(400000)
    lon = 99000000 + r.below(600000)
    out.append(f'  <node id="{node}" lat="{lat // 10**7}.{lat % 10**7:07d}" '
               f'lon="{lon // 10**7}.{lon % 10**7:07d}" version="{r.between(1, 9)}" '
               f'timestamp="{t.timestamp()}">\n')
    for _ in range(r.between(0, 3)):
        key = r.pick(["name", "amenity", "highway", "building", "shop", "surface"])
        out.append(f'    <tag k="{key}" v="{t.word()}"/>\n')
    out.append("  </node>\n")


def project(t, r, out):
    out.append(f"    <dependency>\n      <groupId>org.{t.word()}.{t.word()}</groupId>\n"
               f"      <artifactId>{t.word()}-{t.word()}</artifactId>\n"
               f"      <version>{r.between(0, 9)}.{r.between(0, 30)}.{r.between(0, 20)}</version>\n"
               f"      <scope>{r.pick(['compile', 'test', 'runtime', 'provided'])}</scope>\n"
               f"    </dependency>\n")


def sheet(t, r, out):
    cells = "".join(
        f'<Cell><Data ss:Type="Number">{r.between(0, 99999)}.{r.below(100):02d}</Data></Cell>'
        if r.chance(70) else f'<Cell><Data ss:Type="String">{t.word()}</Data></Cell>'
        for _ in range(r.between(4, 9)))
    out.append(f"   <Row>{cells}</Row>\n")


def contacts(t, r, out):
    out.append(f'  <person id="{t.serial("person", 1000, 5)}">\n    <name>{t.name()}</name>\n'
               f"    <email>{t.email()}</email>\n"
               f"    <phone type=\"{r.pick(['home', 'work', 'mobile'])}\">+{r.between(1, 99)} "
               f"{r.between(100, 999)} {r.between(1000000, 9999999)}</phone>\n"
               f"    <address><street>{r.between(1, 300)} {t.title()} Street</street>"
               f"<city>{t.title()}</city><zip>{r.pick(ZIPS)}</zip></address>\n"
               f"    <note>{esc(t.sentence())}</note>\n  </person>\n")


def weather(t, r, out):
    out.append(f'  <observation station="{t.word().upper()[:4]}{r.between(10, 99)}" '
               f'time="{t.timestamp()}">\n'
               f'    <temperature unit="C">{r.between(-30, 40)}.{r.below(10)}</temperature>\n'
               f'    <humidity>{r.between(5, 100)}</humidity>\n'
               f'    <wind speed="{r.between(0, 40)}.{r.below(10)}" dir="{r.between(0, 359)}"/>\n'
               f'    <conditions>{r.pick(["clear", "cloudy", "rain", "snow", "fog", "storm"])}'
               f"</conditions>\n  </observation>\n")


def ledger(t, r, out):
    out.append(f'  <transaction id="T{t.serial("transaction", 10**7, 3)}" date="{t.date()}">\n'
               f"    <account>{r.between(1000, 9999)}-{r.between(100000, 999999)}</account>\n"
               f"    <amount currency=\"EUR\">{r.between(1, 20000)}.{r.below(100):02d}</amount>\n"
               f"    <counterparty>{t.name()}</counterparty>\n"
               f"    <memo>{esc(t.words_(3, 9))}</memo>\n  </transaction>\n")


def glossary(t, r, out):
    out.append(f'  <entry term="{t.word()}" pos="{r.pick(["noun", "verb", "adjective"])}">\n'
               f"    <definition>{esc(t.paragraph(1, 3))}</definition>\n"
               + "".join(f"    <see>{t.word()}</see>\n" for _ in range(r.between(0, 2)))
               + "  </entry>\n")


KINDS = {
    "catalog": ("catalog", catalog), "feed": ("rss", feed), "sitemap": ("urlset", sitemap),
    "books": ("library", books), "events": ("log", events), "drawing": ("svg", drawing),
    "article": ("html", article), "map": ("osm", mapdata), "project": ("project", project),
    "sheet": ("Workbook", sheet), "contacts": ("addressbook", contacts),
    "weather": ("observations", weather), "ledger": ("ledger", ledger),
    "glossary": ("glossary", glossary),
}

# (file name, kind, content size in bytes); the first document's size is only where its
# text starts to be cut away, see build().
DOCUMENTS = [
    ("corpus/shop/catalog-2019.xml", "catalog", 430_000),
    ("corpus/news/feed-world.xml", "feed", 668_500),
    ("corpus/site/sitemap-small.xml", "sitemap", 2_150),
    ("corpus/library/books-fiction.xml", "books", 512_300),
    ("corpus/logs/service-events.xml", "events", 48_700),
    ("corpus/art/poster.svg", "drawing", 298_400),
    ("corpus/docs/handbook.xhtml", "article", 611_900),
    ("corpus/build/pom.xml", "project", 5_600),
    ("corpus/maps/district.osm", "map", 352_800),
    ("corpus/office/figures.xml", "sheet", 441_200),
    ("corpus/people/contacts.xml", "contacts", 17_300),
    ("corpus/news/feed-science.xml", "feed", 562_100),
    ("corpus/weather/stations.xml", "weather", 131_400),
    ("corpus/glossary/terms.xml", "glossary", 3_300),
    ("corpus/finance/ledger-q3.xml", "ledger", 404_700),
    ("corpus/library/books-history.xml", "books", 221_800),
    ("corpus/logs/gateway-events.xml", "events", 86_200),
    ("corpus/docs/faq.xhtml", "article", 9_100),
    ("corpus/shop/catalog-2021.xml", "catalog", 262_500),
    ("corpus/maps/harbour.osm", "map", 176_900),
    ("corpus/site/sitemap-main.xml", "sitemap", 58_300),
]


def text_filler(t, n):
    words = t.words_(n // 3 + 1, n // 3 + 1)
    return words[:n].ljust(n)


def document(t, r, name, kind, size):
    root, item = KINDS[kind]
    head = f'<?xml version="1.0" encoding="UTF-8"?>\n<!-- {name} -->\n<{root}>\n'
    if kind == "feed":
        head += f"  <channel>\n    <title>{t.title()}</title>\n    <link>{t.url()}</link>\n"
    if kind == "sheet":
        head += '  <Worksheet ss:Name="Sheet1">\n  <Table>\n'
    if kind == "project":
        head += f"  <groupId>org.{t.word()}</groupId>\n  <dependencies>\n"
    tail = {"feed": "  </channel>\n", "sheet": "  </Table>\n  </Worksheet>\n",
            "project": "  </dependencies>\n"}.get(kind, "") + f"</{root}>\n"
    out = [head]
    length = len(head) + len(tail)
    while True:
        piece = []
        item(t, r, piece)
        text = "".join(piece)
        if length + len(text) > size:
            break
        out.append(text)
        length += len(text)
    out.append(tail)
    # A closing comment fills the document to its exact size.
    body = "".join(out)
    gap = size - len(body)
    if gap >= 10:
        body += "<!-- " + text_filler(t, gap - 10) + " -->\n"
    else:
        body += "\n" * gap
    data = body.encode("ascii")
    assert len(data) == size, (name, len(data), size)
    return data


def octal(value, width):
    return f"{value:0{width - 1}o}".encode("ascii") + b"\0"


def tar_header(name, size, mtime):
    h = bytearray(BLOCK)
    def put(offset, data):
        h[offset:offset + len(data)] = data
    put(0, name.encode("ascii"))
    put(100, octal(0o644, 8))
    put(108, octal(1000, 8))
    put(116, octal(1000, 8))
    put(124, octal(size, 12))
    put(136, octal(mtime, 12))
    put(148, b" " * 8)
    put(156, b"0")
    put(257, b"ustar\x0000")
    put(265, b"build")
    put(297, b"build")
    checksum = sum(h)
    put(148, f"{checksum:06o}".encode("ascii") + b"\0 ")
    return bytes(h)


def padded(data):
    return data + b"\0" * (-len(data) % BLOCK)


def build():
    rng = SplitMix64(0x51E7_C0DE_2024)
    text = Text(rng, build_vocabulary(rng))
    mtime = 1_700_000_000
    rest = bytearray()
    for i, (name, kind, size) in enumerate(DOCUMENTS[1:]):
        rest += tar_header(name, size, mtime + 3607 * i)
        rest += padded(document(text, rng, name, kind, size))
    rest += b"\0" * (2 * BLOCK)
    # The corpus starts inside the first document: keep the end of its padded text.
    visible = CORPUS_SIZE - len(rest)
    name, kind, size = DOCUMENTS[0]
    first = padded(document(text, rng, name, kind, size))
    assert 0 < visible < size, visible
    corpus = first[len(first) - visible:] + bytes(rest)
    assert len(corpus) == CORPUS_SIZE
    return corpus


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], "rb") as f:
            ok = f.read() == build()
        print("corpus matches its generator" if ok else f"{argv[2]} differs from the generator")
        return 0 if ok else 1
    if len(argv) == 2:
        with open(argv[1], "wb") as f:
            f.write(build())
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
