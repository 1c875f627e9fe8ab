// Test-only DNS proxies in front of the test bind9 (127.0.0.1:53), each on 127.0.0.1
// over UDP and TCP and over TLS (FOLDER/good.*), standing for a resolver that cannot be
// trusted:
//
//	5300, 5301 (TLS)  strips every signature made by signed.test from its replies, as a
//	                  resolver does that downgrades a signed zone;
//	5310, 5311 (TLS)  answers every A question with the reply for www.signed.test A,
//	                  validly signed records of another name, under the question asked;
//	5320, 5321 (TLS)  drops the authority section, and with it every denial's proof, from
//	                  the replies to questions of other types than DS and DNSKEY, and puts
//	                  a forged copy before the signatures of their aliases (one that names
//	                  the root as its signer) and of their wildcard answers (one whose
//	                  labels claim that no wildcard made the answer).
//
// The questions of the DNSSEC chain pass unchanged, so it can still be fetched through them.
// Usage: dns-proxy FOLDER
package main

import (
	"crypto/tls"
	"fmt"
	"log"
	"os"
	"strings"
	"time"

	"github.com/miekg/dns"
)

const swappedName = "www.signed.test."

func forward(query *dns.Msg) (*dns.Msg, error) {
	client := &dns.Client{Net: "tcp", Timeout: 5 * time.Second}
	reply, _, err := client.Exchange(query, "127.0.0.1:53")
	return reply, err
}

func strip(records []dns.RR) []dns.RR {
	kept := records[:0]
	for _, rr := range records {
		if sig, ok := rr.(*dns.RRSIG); ok && strings.EqualFold(sig.SignerName, "signed.test.") {
			continue
		}
		kept = append(kept, rr)
	}
	return kept
}

func stripping(w dns.ResponseWriter, query *dns.Msg) {
	reply, err := forward(query)
	if err != nil {
		log.Print(err)
		return
	}
	reply.Answer = strip(reply.Answer)
	reply.Ns = strip(reply.Ns)
	reply.Extra = strip(reply.Extra)
	w.WriteMsg(reply)
}

func swapping(w dns.ResponseWriter, query *dns.Msg) {
	asked := query.Question
	sent := query.Copy()
	if len(asked) == 1 && asked[0].Qtype == dns.TypeA {
		sent.Question[0].Name = swappedName
	}
	reply, err := forward(sent)
	if err != nil {
		log.Print(err)
		return
	}
	reply.Question = asked
	w.WriteMsg(reply)
}

// A copy that does not hold put before each signature of an alias or a wildcard answer.
func forged(records []dns.RR) []dns.RR {
	var out []dns.RR
	for _, rr := range records {
		sig, ok := rr.(*dns.RRSIG)
		wildcard := ok && int(sig.Labels) < dns.CountLabel(sig.Hdr.Name)
		if ok && (sig.TypeCovered == dns.TypeCNAME || wildcard) {
			fake := dns.Copy(sig).(*dns.RRSIG)
			if fake.Signature[0] == 'A' {
				fake.Signature = "B" + fake.Signature[1:]
			} else {
				fake.Signature = "A" + fake.Signature[1:]
			}
			if sig.TypeCovered == dns.TypeCNAME {
				fake.SignerName = "."
			} else {
				fake.Labels = uint8(dns.CountLabel(sig.Hdr.Name))
			}
			out = append(out, fake)
		}
		out = append(out, rr)
	}
	return out
}

func dropping(w dns.ResponseWriter, query *dns.Msg) {
	reply, err := forward(query)
	if err != nil {
		log.Print(err)
		return
	}
	if len(query.Question) == 1 {
		if t := query.Question[0].Qtype; t != dns.TypeDS && t != dns.TypeDNSKEY {
			reply.Ns = nil
			reply.Answer = forged(reply.Answer)
		}
	}
	w.WriteMsg(reply)
}

func main() {
	folder := os.Args[1]
	cert, err := tls.LoadX509KeyPair(folder+"/good.pem", folder+"/good.key")
	if err != nil {
		log.Fatal(err)
	}
	config := &tls.Config{Certificates: []tls.Certificate{cert}, NextProtos: []string{"dot"}}
	handlers := []struct {
		plain, secure string
		handler       dns.HandlerFunc
	}{
		{"127.0.0.1:5300", "127.0.0.1:5301", stripping},
		{"127.0.0.1:5310", "127.0.0.1:5311", swapping},
		{"127.0.0.1:5320", "127.0.0.1:5321", dropping},
	}
	started := make(chan error)
	count := 0
	for _, h := range handlers {
		for _, server := range []*dns.Server{
			{Addr: h.plain, Net: "udp", Handler: h.handler},
			{Addr: h.plain, Net: "tcp", Handler: h.handler},
			{Addr: h.secure, Net: "tcp-tls", Handler: h.handler, TLSConfig: config},
		} {
			server := server
			server.NotifyStartedFunc = func() { started <- nil }
			count++
			go func() { started <- server.ListenAndServe() }()
		}
	}
	for ; count > 0; count-- {
		if err := <-started; err != nil {
			log.Fatal(err)
		}
	}
	fmt.Println("ready")
	select {}
}
