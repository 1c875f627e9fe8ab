// A test-only DNS-over-QUIC server: it answers ALPN "doq" on UDP port 853 and hands each
// query, one per stream after its two-byte length, to the test bind9 on 127.0.0.1:53
// over TCP, sending the reply back the same way. One listener per certificate, as the
// test bind9 has for TLS: FOLDER/good.* on 127.0.0.1 and ::1, wrong-name.* on 127.0.0.4,
// unknown-ca.* on 127.0.0.5.
// Usage: doq-relay FOLDER
package main

import (
	"context"
	"crypto/tls"
	"encoding/binary"
	"fmt"
	"io"
	"log"
	"os"
	"time"

	"github.com/lucas-clemente/quic-go"
	"github.com/miekg/dns"
)

func listen(address, certs string) quic.Listener {
	cert, err := tls.LoadX509KeyPair(certs+".pem", certs+".key")
	if err != nil {
		log.Fatal(err)
	}
	config := &tls.Config{Certificates: []tls.Certificate{cert}, NextProtos: []string{"doq"}}
	listener, err := quic.ListenAddr(address, config, &quic.Config{MaxIdleTimeout: time.Minute})
	if err != nil {
		log.Fatal(err)
	}
	return listener
}

func serve(listener quic.Listener) {
	for {
		conn, err := listener.Accept(context.Background())
		if err != nil {
			log.Fatal(err)
		}
		go func() {
			for {
				stream, err := conn.AcceptStream(context.Background())
				if err != nil {
					return
				}
				go answer(stream)
			}
		}()
	}
}

func answer(stream quic.Stream) {
	defer stream.Close()
	var length [2]byte
	if _, err := io.ReadFull(stream, length[:]); err != nil {
		return
	}
	wire := make([]byte, binary.BigEndian.Uint16(length[:]))
	if _, err := io.ReadFull(stream, wire); err != nil {
		return
	}
	query := new(dns.Msg)
	if err := query.Unpack(wire); err != nil {
		return
	}
	client := &dns.Client{Net: "tcp", Timeout: 5 * time.Second}
	reply, _, err := client.Exchange(query, "127.0.0.1:53")
	if err != nil {
		log.Print(err)
		return
	}
	reply.Id = query.Id
	out, err := reply.Pack()
	if err != nil {
		return
	}
	binary.BigEndian.PutUint16(length[:], uint16(len(out)))
	stream.Write(append(length[:], out...))
}

func main() {
	folder := os.Args[1]
	listeners := []quic.Listener{
		listen("127.0.0.1:853", folder+"/good"),
		listen("[::1]:853", folder+"/good"),
		listen("127.0.0.4:853", folder+"/wrong-name"),
		listen("127.0.0.5:853", folder+"/unknown-ca"),
	}
	fmt.Println("ready")
	for _, l := range listeners[1:] {
		go serve(l)
	}
	serve(listeners[0])
}
